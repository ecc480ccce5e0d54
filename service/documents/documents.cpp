/*
 * Draws a shop's tables as PDF pages with cairo and pango, writes them as Excel workbooks with
 * libxlsxwriter, and formats the money, quantities, days, plates and file names that go into them.
 * render_pdf measures every cell on one shared pango layout, hands the measured widths to
 * column_widths, then draws row by row through Writer, which keeps a single vertical cursor and
 * starts a new page when a block will not fit. render_workbook writes through a temporary file in
 * the scratch folder, reads it back and removes it.
 */
#include "documents/documents.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

#include "auth/crypto.h"
#include "common/time_text.h"

namespace velmora::service {
namespace {

// Page size and margins in points, the unit of the cairo PDF surface; every Writer position is
// measured from these.
constexpr double kPageWidth = 595.0, kPageHeight = 842.0, kMargin = 48.0, kCellGap = 6.0;

// Cairo's write callback: each chunk of PDF output is appended to the std::string passed as the
// closure, so the whole document builds up in memory, and success is always reported.
cairo_status_t append(void* out, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// One layout serves both measuring and drawing, so each call overwrites the last; height() reports
// whatever text layout_text set most recently. y is the top of the next block on the current page.
struct Writer {
    cairo_t* cr;
    PangoLayout* layout;
    double y = kMargin;

    // Wrapped at word (or, for one long word, character) breaks within the width: a document
    // never cuts a figure or a name short.
    void layout_text(const std::string& s, const char* font, double width) {
        PangoFontDescription* desc = pango_font_description_from_string(font);
        pango_layout_set_font_description(layout, desc);
        pango_font_description_free(desc);
        // A width of -1 turns wrapping off in pango; natural_width relies on this to get the
        // one-line width.
        pango_layout_set_width(layout, width < 0 ? -1 : static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, s.c_str(), -1);
    }
    void text(const std::string& s, const char* font, double x, double width) {
        layout_text(s, font, width);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
    }
    // The width the text takes on one line, in points.
    double natural_width(const std::string& s, const char* font) {
        layout_text(s, font, -1);
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        return static_cast<double>(w) / PANGO_SCALE;
    }
    double height() {
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        return static_cast<double>(h) / PANGO_SCALE;
    }
    // Reserves 20 points before drawing, then moves the cursor down by the drawn height plus a
    // 4-point gap.
    void line(const std::string& s, const char* font) {
        room(20);
        text(s, font, kMargin, kPageWidth - 2 * kMargin);
        y += height() + 4;
    }
    // Starts a new page when the block would reach past the bottom margin; for example y = 790
    // with needed = 20 gives 810 > 794, so the page is shown and y returns to the top margin.
    void room(double needed) {
        if (y + needed <= kPageHeight - kMargin) return;
        cairo_show_page(cr);
        y = kMargin;
    }
};

}  // namespace

std::vector<double> column_widths(const std::vector<double>& natural, double available,
                                  double gap) {
    const std::size_t n = natural.size();
    if (n == 0) return {};
    std::vector<double> want(n);
    double total = 0;
    // Each wanted width carries the gap. Example: natural 50, 100 and 400 with gap 6 want 56, 106
    // and 406, a total of 568 against 499 available.
    for (std::size_t c = 0; c < n; ++c) total += want[c] = natural[c] + gap;
    if (total <= available) {
        // Room to spare goes to every column alike.
        for (auto& x : want) x += (available - total) / static_cast<double>(n);
        return want;
    }
    // Too wide: the widest columns give up width (and wrap) down to one common cap, so short
    // columns such as dates and amounts keep their one line.
    std::vector<double> sorted = want;
    std::sort(sorted.begin(), sorted.end());
    // Walking the widths from narrowest up, the cap is the even share of what the narrower columns
    // leave. With 56, 106, 406 and 499: 499/3 beats 56, 443/2 beats 106, then 337 is not above
    // 406, so the cap is 337 and the widths become 56, 106, 337, which sum to 499. Because the
    // total exceeds the space, the loop always finds a cap before it ends.
    double cap = available / static_cast<double>(n), below = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double rest = static_cast<double>(n - i);
        const double candidate = (available - below) / rest;
        if (sorted[i] >= candidate) {
            cap = candidate;
            break;
        }
        below += sorted[i];
    }
    for (auto& x : want) x = std::min(x, cap);
    return want;
}

std::string format_money(std::int64_t cents) {
    const bool negative = cents < 0;
    // Negating in unsigned arithmetic also covers the most negative int64 without overflow.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : cents;
    std::string whole = std::to_string(magnitude / 100);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A dot goes before every digit that has a multiple of three digits after it: "1234567"
        // becomes "1.234.567".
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
    // Each column starts at its bold header width and grows to its widest cell; cells beyond the
    // header count are neither measured nor drawn.
    std::vector<double> want(doc.columns.size(), 0.0);
    for (std::size_t c = 0; c < doc.columns.size(); ++c)
        want[c] = w.natural_width(doc.columns[c], "Sans Bold 10");
    for (const auto& r : doc.rows)
        for (std::size_t c = 0; c < r.size() && c < want.size(); ++c)
            want[c] = std::max(want[c], w.natural_width(r[c], "Sans 10"));
    const auto widths = column_widths(want, kPageWidth - 2 * kMargin, kCellGap);
    auto row = [&](const std::vector<std::string>& cells, const char* font) {
        // Measured before drawing, so a row that wraps moves to the next page whole.
        double tallest = 0;
        for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
            // The gap is kept out of the text width so it stays as blank space between
            // neighbouring cells.
            w.layout_text(cells[c], font, widths[c] - kCellGap);
            tallest = std::max(tallest, w.height());
        }
        w.room(tallest + 4);
        double x = kMargin;
        for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
            w.text(cells[c], font, x, widths[c] - kCellGap);
            x += widths[c];
        }
        w.y += tallest + 4;
    };
    row(doc.columns, "Sans Bold 10");
    for (const auto& r : doc.rows) row(r, "Sans 10");
    w.y += 8;
    for (const auto& total : doc.totals) w.line(total, "Sans Bold 11");
    // Layout and context are released before the surface is finished; finishing flushes the last
    // bytes through append, so the status is read only afterwards and covers that flush too.
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::string> render_workbook(const std::vector<Sheet>& sheets,
                                           const std::string& scratch_dir) {
    // libxlsxwriter writes to a file; a private name in the service's own folder keeps two
    // requests from sharing one.
    const std::string path =
        scratch_dir + "/.workbook-" + crypto::hex(crypto::random_bytes(8)) + ".xlsx";
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book) return std::nullopt;
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    for (const Sheet& sheet : sheets) {
        const DocumentTable& doc = sheet.table;
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.c_str());
        // When the library refuses a sheet, the open workbook is closed and its file removed
        // before answering nothing.
        if (!ws) {
            workbook_close(book);
            ::unlink(path.c_str());
            return std::nullopt;
        }
        for (std::size_t c = 0; c < doc.columns.size(); ++c)
            worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), doc.columns[c].c_str(), bold);
        for (std::size_t r = 0; r < doc.rows.size(); ++r)
            for (std::size_t c = 0; c < doc.rows[r].size(); ++c) {
                const std::string& cell = doc.rows[r][c];
                const bool numeric =
                    std::find(sheet.numeric_columns.begin(), sheet.numeric_columns.end(), c) !=
                    sheet.numeric_columns.end();
                char* end = nullptr;
                const double value = std::strtod(cell.c_str(), &end);
                // A cell becomes a number only in a numeric column, when it is non-empty and
                // strtod consumes all of it: "1234.56" becomes a number, while "1.234,56₺" stays
                // text.
                if (numeric && !cell.empty() && end && *end == '\0')
                    worksheet_write_number(ws, static_cast<lxw_row_t>(r + 1),
                                           static_cast<lxw_col_t>(c), value, nullptr);
                else
                    worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1),
                                           static_cast<lxw_col_t>(c), cell.c_str(), nullptr);
            }
    }
    // The file is removed on every path after closing; an unreadable or empty file counts as
    // failure.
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

std::optional<std::string> render_workbook(const std::string& sheet, const DocumentTable& doc,
                                           const std::vector<std::size_t>& numeric_columns,
                                           const std::string& scratch_dir) {
    return render_workbook({Sheet{sheet, doc, numeric_columns}}, scratch_dir);
}

std::string decimal_money(std::int64_t cents) {
    const bool negative = cents < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : cents;
    // Adding 100 before taking the last two digits pads the kuruş: 5 becomes "105", then "05", so
    // -1234505 gives "-12345.05".
    return std::string(negative ? "-" : "") + std::to_string(magnitude / 100) + "." +
           std::to_string(100 + magnitude % 100).substr(1);
}

std::string quantity_text(std::int64_t milli, char point) {
    std::string out = std::to_string(milli / 1000);
    // Integer division truncates toward zero, so -500 would show as "0"; values from -999 to -1
    // get their minus sign here, while -1500 already carries it in "-1".
    if (milli < 0 && milli > -1000) out = "-" + out;
    const std::int64_t rest = (milli < 0 ? -milli : milli) % 1000;
    if (rest == 0) return out;
    // The remainder is padded to three digits, then trailing zeros are dropped: 1500 gives "1" and
    // "5", so "1.5" with '.'; 1050 gives "1,05" with ','.
    std::string frac = std::to_string(1000 + rest).substr(1);
    while (frac.back() == '0') frac.pop_back();
    return out + point + frac;
}

std::string display_day(const std::optional<std::string>& iso) {
    // Anything shorter than the 19 characters of YYYY-MM-DDTHH:MM:SS is unreadable.
    if (!iso || iso->size() < 19) return "—";
    std::tm tm{};
    if (std::sscanf(iso->c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
        return "—";
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // The fields are read as UTC, and the instant is passed on in milliseconds.
    const std::time_t at = ::timegm(&tm);
    if (at == static_cast<std::time_t>(-1)) return "—";
    const std::string day = istanbul_day(static_cast<std::int64_t>(at) * 1000);
    // The substrings take istanbul_day's text as YYYY-MM-DD and reorder it day first.
    return day.substr(8, 2) + "." + day.substr(5, 2) + "." + day.substr(0, 4);
}

std::string display_plate(const std::string& plate) {
    std::size_t letters = 2;
    while (letters < plate.size() && plate[letters] >= 'A' && plate[letters] <= 'Z') ++letters;
    const auto digits = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (plate[i] < '0' || plate[i] > '9') return false;
        return true;
    };
    const std::size_t tail = plate.size() - letters;
    // The size test comes first, so digits(0, 2) never runs on a plate shorter than four
    // characters; the others require one to three letters and one to five trailing digits.
    if (plate.size() < 4 || !digits(0, 2) || letters - 2 < 1 || letters - 2 > 3 || tail < 1 ||
        tail > 5 || !digits(letters, plate.size()))
        return plate;
    return plate.substr(0, 2) + " " + plate.substr(2, letters - 2) + " " + plate.substr(letters);
}

std::string ascii_name(const std::string& text) {
    std::string out;
    // Each byte outside printable ASCII becomes "_", so a two-byte Turkish letter turns into "__";
    // quotes and backslashes are replaced too, since they would end or escape the quoted name.
    for (char c : text) out.push_back(c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? c : '_');
    return out;
}

std::string name_slug(const std::string& text, std::size_t max) {
    static const std::pair<const char*, char> kTurkish[] = {
        {"ç", 'c'}, {"Ç", 'c'}, {"ğ", 'g'}, {"Ğ", 'g'}, {"ı", 'i'}, {"İ", 'i'},
        {"ö", 'o'}, {"Ö", 'o'}, {"ş", 's'}, {"Ş", 's'}, {"ü", 'u'}, {"Ü", 'u'}};
    std::string out;
    auto push = [&](char c) {
        // Suppresses a leading dash and runs of dashes, so "Güneş  Oto" gives "gunes-oto".
        if (c == '-' && (out.empty() || out.back() == '-')) return;
        out.push_back(c);
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c)) {
            push(static_cast<char>(std::tolower(c)));
            ++i;
            continue;
        }
        bool matched = false;
        for (const auto& [from, to] : kTurkish) {
            const std::size_t n = std::strlen(from);
            // The marked letters are matched byte for byte as UTF-8 sequences.
            if (text.compare(i, n, from) == 0) {
                push(to);
                i += n;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        push('-');
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    // Cutting to max can leave a dash at the end, which the next loop strips; empty input gives an
    // empty slug.
    if (out.size() > max) out.resize(max);
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

}  // namespace velmora::service
