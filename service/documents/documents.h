#pragma once
// Documents the service hands out: a PDF drawn with cairo and pango (Turkish text, money as
// 1.234,56₺) and an Excel workbook written with libxlsxwriter.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/api_error.h"

namespace velmora::service {

struct DocumentTable {
    std::string title;
    std::vector<std::string> facts;  // lines under the title
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> totals;  // lines after the table
};

// What a document endpoint answers: the bytes, their type and the attachment's file name.
using Document = Download;

inline constexpr const char* kPdfType = "application/pdf";
inline constexpr const char* kWorkbookType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

struct Sheet {
    std::string name;
    DocumentTable table;
    std::vector<std::size_t> numeric_columns;
};

// 1.234,56₺ from kuruş, with a minus sign before the number.
std::string format_money(std::int64_t cents);
// Kuruş as a plain decimal (1234.56) that a spreadsheet reads as a number.
std::string decimal_money(std::int64_t cents);
// Thousandths as a decimal with the given point and no trailing zeros.
std::string quantity_text(std::int64_t milli, char point);
// An ISO-8601 UTC instant as the Istanbul calendar day (13.12.2026); "—" when unreadable.
std::string display_day(const std::optional<std::string>& iso);
// 34ABC123 as 34 ABC 123; anything else as it stands.
std::string display_plate(const std::string& plate);

// Content-Disposition carries printable ASCII only; anything else becomes "_".
std::string ascii_name(const std::string& text);
// Lower-case ASCII letters, digits and single "-" for a file name: Turkish letters lose their
// marks, everything else joins words with "-"; at most `max` characters.
std::string name_slug(const std::string& text, std::size_t max);

std::optional<std::string> render_pdf(const DocumentTable& doc);
// A table's column widths from each column's one-line width (plus `gap`): spare room is shared
// out; when the table is too wide, only the widest columns narrow, to a common cap, and wrap.
std::vector<double> column_widths(const std::vector<double>& natural, double available, double gap);

// One sheet per entry, in order; cells that parse as numbers in a sheet's numeric columns are
// written as numbers.
std::optional<std::string> render_workbook(const std::vector<Sheet>& sheets,
                                           const std::string& scratch_dir);
// One sheet; cells that parse as numbers in `numeric_columns` are written as numbers.
std::optional<std::string> render_workbook(const std::string& sheet, const DocumentTable& doc,
                                           const std::vector<std::size_t>& numeric_columns,
                                           const std::string& scratch_dir);

}  // namespace velmora::service
