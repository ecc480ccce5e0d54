/*
 * Turns a DocumentTable into PDF bytes or an xlsx workbook, both returned in memory, and formats
 * kuruş amounts as lira text. Writer draws the PDF from top to bottom, keeping the vertical cursor
 * and breaking pages, and append collects the PDF stream into a string. The workbook goes through
 * a scratch file that is read back and then deleted.
 */
#include "documents.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "crypto.h"

namespace velmora::service {
namespace {

// A4 in PDF points, with the same margin on every side.
constexpr double kPageWidth = 595.0, kPageHeight = 842.0, kMargin = 48.0;

// Cairo's write callback appends each chunk the PDF surface emits to the std::string passed as the
// closure. It never reports an error.
cairo_status_t append(void* out, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct Writer {
    cairo_t* cr;
    PangoLayout* layout;
    double y = kMargin;

    // Draws at the current y without moving it. Text wider than width is cut with an ellipsis, and
    // the layout keeps this text so height() can measure it.
    void text(const std::string& s, const char* font, double x, double width) {
        PangoFontDescription* desc = pango_font_description_from_string(font);
        pango_layout_set_font_description(layout, desc);
        pango_font_description_free(desc);
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_text(layout, s.c_str(), -1);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
    }
    double height() {
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        return static_cast<double>(h) / PANGO_SCALE;
    }
    void line(const std::string& s, const char* font) {
        // The 20-point reserve is a fixed amount, not the measured height of s.
        room(20);
        text(s, font, kMargin, kPageWidth - 2 * kMargin);
        y += height() + 4;
    }
    void room(double needed) {
        if (y + needed <= kPageHeight - kMargin) return;
        cairo_show_page(cr);
        y = kMargin;
    }
};

}  // namespace

std::string format_money(std::int64_t cents) {
    const bool negative = cents < 0;
    // Negating in unsigned arithmetic keeps the lowest int64 value from overflowing.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : cents;
    std::string whole = std::to_string(magnitude / 100);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A dot goes before each digit that starts a group of three counted from the right. For
        // −123456, whole is "1234" and a dot goes before the 2, giving -1.234,56₺. Zero gives
        // 0,00₺.
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped.push_back('.');
        grouped.push_back(whole[i]);
    }
    const unsigned rest = static_cast<unsigned>(magnitude % 100);
    return std::string(negative ? "-" : "") + grouped + "," + char('0' + rest / 10) +
           char('0' + rest % 10) + "₺";
}

std::optional<std::string> render_pdf(const DocumentTable& doc) {
    std::string out;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(&append, &out, kPageWidth, kPageHeight);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    Writer w{cr, layout};
    w.line(doc.title, "Sans Bold 16");
    for (const auto& fact : doc.facts) w.line(fact, "Sans 10");
    w.y += 8;
    // Columns share the usable width equally; max with 1 avoids a division by zero when there are
    // no columns.
    const double width = (kPageWidth - 2 * kMargin) / std::max<std::size_t>(1, doc.columns.size());
    auto row = [&](const std::vector<std::string>& cells, const char* font) {
        w.room(18);
        double tallest = 0;
        // Cells past the column count are dropped, and the row advances by its tallest cell.
        for (std::size_t c = 0; c < cells.size() && c < doc.columns.size(); ++c) {
            w.text(cells[c], font, kMargin + c * width, width - 6);
            tallest = std::max(tallest, w.height());
        }
        w.y += tallest + 4;
    };
    row(doc.columns, "Sans Bold 10");
    for (const auto& r : doc.rows) row(r, "Sans 10");
    w.y += 8;
    for (const auto& total : doc.totals) w.line(total, "Sans Bold 11");
    // The layout and the context are released before the surface is finished. The status is read
    // only after finish has flushed the stream into out.
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::string> render_workbook(const std::string& sheet, const DocumentTable& doc,
                                           const std::vector<std::size_t>& numeric_columns,
                                           const std::string& scratch_dir) {
    // libxlsxwriter writes to a file; a private name in the service's own folder keeps two
    // requests from sharing one.
    const std::string path =
        scratch_dir + "/.workbook-" + crypto::hex(crypto::random_bytes(8)) + ".xlsx";
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) return std::nullopt;
    lxw_worksheet* ws = workbook_add_worksheet(book, sheet.c_str());
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    for (std::size_t c = 0; c < doc.columns.size(); ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), doc.columns[c].c_str(), bold);
    for (std::size_t r = 0; r < doc.rows.size(); ++r)
        for (std::size_t c = 0; c < doc.rows[r].size(); ++c) {
            const std::string& cell = doc.rows[r][c];
            const bool numeric = std::find(numeric_columns.begin(), numeric_columns.end(), c) !=
                                 numeric_columns.end();
            char* end = nullptr;
            const double value = std::strtod(cell.c_str(), &end);
            // A cell in a listed column becomes a number only when strtod consumes all of it, so
            // an empty cell or "12 TL" stays text.
            if (numeric && !cell.empty() && end && *end == '\0')
                worksheet_write_number(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                                       value, nullptr);
            else
                worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                                       cell.c_str(), nullptr);
        }
    const bool closed = workbook_close(book) == LXW_NO_ERROR;
    std::string bytes;
    if (closed) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ::unlink(path.c_str());
    if (!closed || bytes.empty()) return std::nullopt;
    return bytes;
}

}  // namespace velmora::service
