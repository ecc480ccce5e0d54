#pragma once
// Documents the service hands out: a PDF drawn with cairo and pango (Turkish text, money as
// 1.234,56₺) and an Excel workbook written with libxlsxwriter.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::service {

struct DocumentTable {
    std::string title;
    std::vector<std::string> facts;  // lines under the title
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> totals;  // lines after the table
};

// 1.234,56₺ from kuruş, with a minus sign before the number.
std::string format_money(std::int64_t cents);

std::optional<std::string> render_pdf(const DocumentTable& doc);

// One sheet; cells that parse as numbers in `numeric_columns` are written as numbers.
std::optional<std::string> render_workbook(const std::string& sheet, const DocumentTable& doc,
                                           const std::vector<std::size_t>& numeric_columns,
                                           const std::string& scratch_dir);

}  // namespace velmora::service
