#pragma once
// Saving documents the service produces (quotes, statements, reports, lists, the data export):
// which request each target makes, how the answer is confirmed to be a PDF or a workbook, what
// name is proposed, and how the chosen file is written so it never exists half-written.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "json.h"
#include "result.h"

namespace velmora {

enum class DocFormat : std::uint8_t { Pdf, Excel };

enum class SaveTarget : std::uint8_t {
    QuotePdf,
    ServicePdf,
    PaymentProof,
    CustomerStatementPdf,
    CustomerStatementXlsx,
    DailyReportPdf,
    StockList,
    ShopDataExport,
};

struct SaveTargetInfo {
    std::string_view name;
    std::string_view method;         // "GET" or "POST"; empty for paymentProof
    std::string_view path_template;  // "{id}" stands for the id
    std::string_view default_name;   // stem for PDFs, whole name for workbooks
    std::string_view dialog_title;
    DocFormat format;
};
const SaveTargetInfo& save_target_info(SaveTarget target);

struct DocFormatInfo {
    std::string_view filter_name;
    std::vector<std::string_view> extensions;
};
const DocFormatInfo& doc_format_info(DocFormat format);

struct SaveRequest {
    SaveTarget target;
    std::string id;
    std::string path;  // with "{id}" replaced and the query string appended
};

// Checks the target, id and query pairing; the error is "invalidRequest".
Result<SaveRequest, std::string_view> plan_save(const Json& args);

// YYYY-MM-DD with a year 2000..2100 and a day that exists in that month.
bool is_report_day(std::string_view text);

// A ZIP whose central directory names both "[Content_Types].xml" and "xl/workbook.xml".
bool is_workbook(std::string_view bytes);

// The name offered in the save dialog, from the server's Content-Disposition name if any.
std::string proposed_save_name(SaveTarget target, const std::optional<std::string>& server_name);

// The OS actions the writer takes that tests need to make fail.
struct SaveFileOps {
    int (*rename)(const char* from, const char* to);
};
SaveFileOps default_save_file_ops();

// Writes `bytes` to `chosen` through a temporary file in the same folder, flushed and renamed
// over the target. The error is "writeFailed" or "wrongExtension"; on any error neither the
// temporary file nor a new target is left behind.
Result<void, std::string_view> write_document(const std::filesystem::path& chosen,
                                              std::string_view bytes, DocFormat format,
                                              std::string_view origin_url,
                                              const SaveFileOps& ops = default_save_file_ops());

CommandOutcome handle_file_save(const Json& args, HostContext& ctx);

}  // namespace velmora
