/*
 * Classifies files by their leading bytes and names, and builds the names shown for them. sniff
 * turns an attachment's bytes into a kind; classify_import lets the extension pick one import row,
 * then requires that row's content rule to hold and the bytes not to look like a program. Display
 * names are rebuilt from ASCII so no path or control character reaches the UI, and path_is_safe
 * refuses device paths. The kind tables are indexed by enum value, so their order must follow
 * PickedKind and ImportKind.
 */
#include "file_kind.h"

#include <algorithm>
#include <cstring>

namespace velmora {
namespace {

constexpr PickedKindInfo kPicked[] = {
    {"jpeg", "jpg", "image/jpeg"},
    {"png", "png", "image/png"},
    {"webp", "webp", "image/webp"},
    {"pdf", "pdf", "application/pdf"},
};

enum class ContentRule { PlainText, Rtf, Pdf, Zip, Compound, Jpeg, Png, Webp, Heif };

struct ImportRow {
    ImportKindInfo info;
    // Two slots because jpeg has two extensions; single-extension rows leave the second empty,
    // which classify_import skips.
    std::array<std::string_view, 2> extensions;
    ContentRule rule;
};

// No extension appears in two rows, so at most one row can match a name.
constexpr ImportRow kImport[kImportKindCount] = {
    {{"csv", "csv", "text/csv"}, {"csv"}, ContentRule::PlainText},
    {{"tsv", "tsv", "text/tab-separated-values"}, {"tsv"}, ContentRule::PlainText},
    {{"txt", "txt", "text/plain"}, {"txt"}, ContentRule::PlainText},
    {{"rtf", "rtf", "application/rtf"}, {"rtf"}, ContentRule::Rtf},
    {{"pdf", "pdf", "application/pdf"}, {"pdf"}, ContentRule::Pdf},
    {{"xlsx", "xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
     {"xlsx"},
     ContentRule::Zip},
    {{"xls", "xls", "application/vnd.ms-excel"}, {"xls"}, ContentRule::Compound},
    {{"docx", "docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
     {"docx"},
     ContentRule::Zip},
    {{"doc", "doc", "application/msword"}, {"doc"}, ContentRule::Compound},
    {{"ods", "ods", "application/vnd.oasis.opendocument.spreadsheet"}, {"ods"}, ContentRule::Zip},
    {{"jpeg", "jpg", "image/jpeg"}, {"jpg", "jpeg"}, ContentRule::Jpeg},
    {{"png", "png", "image/png"}, {"png"}, ContentRule::Png},
    {{"webp", "webp", "image/webp"}, {"webp"}, ContentRule::Webp},
    {{"heic", "heic", "image/heic"}, {"heic"}, ContentRule::Heif},
    {{"heif", "heif", "image/heif"}, {"heif"}, ContentRule::Heif},
};

// Compared after lowering the four bytes, so upper-case brands match as well.
constexpr std::string_view kHeifBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                            "hevm", "hevs", "mif1", "msf1", "heif"};

bool starts_with(std::string_view bytes, std::string_view sig) {
    return bytes.size() >= sig.size() && bytes.substr(0, sig.size()) == sig;
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// std::strchr would also "find" a NUL, letting it through into a name.
bool is_one_of(char32_t c, std::string_view set) {
    // The c < 0x80 test keeps the narrowing cast from folding a wider code point onto an ASCII
    // byte: 0x12C would otherwise cast to ','.
    return c != 0 && c < 0x80 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_heif_brand(std::string_view four) {
    std::string lowered(four);
    for (char& c : lowered) c = ascii_lower(c);
    return std::find(std::begin(kHeifBrands), std::end(kHeifBrands), lowered) !=
           std::end(kHeifBrands);
}

bool is_heif(std::string_view bytes) {
    // Reads the first four bytes as a big-endian box length; sniff calls this only with at least
    // twelve bytes.
    std::size_t len = (std::uint32_t(std::uint8_t(bytes[0])) << 24) |
                      (std::uint32_t(std::uint8_t(bytes[1])) << 16) |
                      (std::uint32_t(std::uint8_t(bytes[2])) << 8) | std::uint8_t(bytes[3]);
    // A length below 9 or past the data falls back to the whole buffer, and the scan never passes
    // 64 bytes. A length of 24 checks the brand at 8, then at 16 and 20; the four bytes at 12 are
    // skipped.
    if (len < 9 || len > bytes.size()) len = bytes.size();
    len = std::min<std::size_t>(len, 64);
    if (len < 12) return false;
    if (is_heif_brand(bytes.substr(8, 4))) return true;
    for (std::size_t off = 16; off + 4 <= len; off += 4)
        if (is_heif_brand(bytes.substr(off, 4))) return true;
    return false;
}

bool is_unicode_space(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool plain_text_ok(std::string_view bytes) {
    if (starts_with(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        // Any control byte other than tab, LF or CR fails the file, so binary and NUL-padded data
        // are refused; an empty file passes.
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
    }
    // Markup sent as "text" is how a web page or a script would slip into the import desk.
    std::string_view head = bytes.substr(0, 64);
    std::size_t pos = 0;
    // Leading whitespace of any kind is skipped and the first other character decides: " \t<html"
    // is refused, "a<b" is accepted.
    while (pos < head.size()) {
        auto cp = next_code_point(head, pos);
        // A sequence cut by the 64-byte window or a bad byte reads as U+FFFD: not a space.
        if (!cp) return true;
        if (is_unicode_space(*cp)) continue;
        return *cp != '<';
    }
    return true;
}

bool is_executable(std::string_view b) {
    if (b.size() == 1) return false;
    // The two-byte prefixes are checked before the size test; the remaining signatures need four
    // bytes.
    if (starts_with(b, "MZ") || starts_with(b, "#!")) return true;
    if (b.size() < 4) return false;
    static constexpr std::string_view kSigs[] = {
        "\x7F"
        "ELF",
        "\xCA\xFE\xBA\xBE",
        "\xFE\xED\xFA\xCE",
        "\xFE\xED\xFA\xCF",
        "\xCE\xFA\xED\xFE",
        "\xCF\xFA\xED\xFE"};
    return std::any_of(std::begin(kSigs), std::end(kSigs),
                       [&](std::string_view s) { return starts_with(b, s); });
}

// Image rules reuse sniff, so an import image meets the same checks as a picked attachment.
bool content_ok(ContentRule rule, std::string_view b) {
    switch (rule) {
        case ContentRule::PlainText:
            return plain_text_ok(b);
        case ContentRule::Rtf:
            return starts_with(b, "{\\rtf");
        case ContentRule::Pdf:
            return starts_with(b, "%PDF-");
        case ContentRule::Zip:
            return starts_with(b, "PK\x03\x04");
        case ContentRule::Compound:
            return starts_with(b, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
        case ContentRule::Jpeg:
            return sniff(b) == Sniffed::Jpeg;
        case ContentRule::Png:
            return sniff(b) == Sniffed::Png;
        case ContentRule::Webp:
            return sniff(b) == Sniffed::Webp;
        case ContentRule::Heif:
            return sniff(b) == Sniffed::Heif;
    }
    return false;
}

bool is_reserved_device_name(std::string_view component) {
    // The device part ends at the first dot or colon and trailing spaces are ignored, so
    // "nul.txt", "Con .log" and "aux:x" all match.
    std::size_t cut = component.find_first_of(".:");
    std::string_view base = component.substr(0, cut);
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string upper(base);
    for (char& c : upper) c = ascii_upper(c);
    for (std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == name) return true;
    // COM and LPT need a suffix of one digit 1–9 or one of the three listed two-byte sequences:
    // "COM3" matches, "COM0" and "LPT10" don't.
    if (upper.size() < 4) return false;
    std::string_view head = std::string_view(upper).substr(0, 3);
    if (head != "COM" && head != "LPT") return false;
    std::string_view tail = std::string_view(upper).substr(3);
    if (tail.size() == 1) return tail[0] >= '1' && tail[0] <= '9';
    return tail == "\xC2\xB9" || tail == "\xC2\xB2" || tail == "\xC2\xB3";
}

std::string trim_ascii_space(std::string_view s) {
    auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Display stems are ASCII by the time they are cut, so bytes and characters agree.
std::string finish_stem(std::string stem) {
    // The 80-byte cut comes after trimming, and an empty result becomes the fixed fallback stem.
    stem = trim_ascii_space(stem);
    if (stem.size() > 80) stem.resize(80);
    if (stem.empty()) stem = "dosya";
    return stem;
}

// Folds only these twelve letters; any other character gives an empty view and the caller writes
// '_'.
std::string_view turkish_fold(char32_t c) {
    switch (c) {
        case U'Ç':
            return "C";
        case U'Ö':
            return "O";
        case U'Ü':
            return "U";
        case U'ç':
            return "c";
        case U'ö':
            return "o";
        case U'ü':
            return "u";
        case U'Ğ':
            return "G";
        case U'ğ':
            return "g";
        case U'İ':
            return "I";
        case U'ı':
            return "i";
        case U'Ş':
            return "S";
        case U'ş':
            return "s";
        default:
            return {};
    }
}

}  // namespace

const PickedKindInfo& picked_kind_info(PickedKind kind) {
    return kPicked[static_cast<std::size_t>(kind)];
}

const ImportKindInfo& import_kind_info(ImportKind kind) {
    return kImport[static_cast<std::size_t>(kind)].info;
}

Sniffed sniff(std::string_view b) {
    // Under three bytes nothing matches; JPEG needs three, WebP sixteen, PDF five and the ftyp
    // test twelve.
    if (b.size() < 3) return Sniffed::None;
    if (starts_with(b, "\xFF\xD8\xFF")) return Sniffed::Jpeg;
    if (starts_with(b, "\x89PNG\r\n\x1A\n")) return Sniffed::Png;
    if (b.size() >= 16 && starts_with(b, "RIFF") && b.substr(8, 4) == "WEBP" &&
        b.substr(12, 3) == "VP8" && (b[15] == ' ' || b[15] == 'L' || b[15] == 'X'))
        return Sniffed::Webp;
    if (b.size() < 5) return Sniffed::None;
    if (starts_with(b, "%PDF-")) return Sniffed::Pdf;
    // An ftyp file whose brands aren't HEIF is None rather than guessed.
    if (b.size() >= 12 && b.substr(4, 4) == "ftyp")
        return is_heif(b) ? Sniffed::Heif : Sniffed::None;
    return Sniffed::None;
}

std::optional<PickedKind> picked_kind_of(Sniffed s) {
    switch (s) {
        case Sniffed::Jpeg:
            return PickedKind::Jpeg;
        case Sniffed::Png:
            return PickedKind::Png;
        case Sniffed::Webp:
            return PickedKind::Webp;
        case Sniffed::Pdf:
            return PickedKind::Pdf;
        // HEIF and None have no PickedKind.
        default:
            return std::nullopt;
    }
}

std::string_view last_path_component(std::string_view path) {
    // Both separators count, so "a/b\\c.pdf" gives "c.pdf"; a trailing separator gives an empty
    // name.
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::optional<std::string> file_extension(std::string_view file_name) {
    std::size_t dot = file_name.rfind('.');
    // A leading dot (".env"), a trailing dot or no dot gives no extension; otherwise the last dot
    // wins and the result is lowered: "Report.TAR.GZ" gives "gz".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size())
        return std::nullopt;
    std::string ext(file_name.substr(dot + 1));
    for (char& c : ext) c = ascii_lower(c);
    return ext;
}

std::optional<ImportKind> classify_import(std::string_view file_name, std::string_view bytes) {
    auto ext = file_extension(last_path_component(file_name));
    if (!ext) return std::nullopt;
    for (std::size_t i = 0; i < kImportKindCount; ++i) {
        const ImportRow& row = kImport[i];
        bool matches = std::any_of(row.extensions.begin(), row.extensions.end(),
                                   [&](std::string_view e) { return !e.empty() && e == *ext; });
        if (!matches) continue;
        // The extension alone picks the row; if the bytes fail its rule or look executable the
        // file is refused, with no other row tried.
        if (is_executable(bytes) || !content_ok(row.rule, bytes)) return std::nullopt;
        return static_cast<ImportKind>(i);
    }
    return std::nullopt;
}

bool path_is_safe(std::string_view path_in) {
    std::string path(path_in);
    // Forward slashes become backslashes first, so both spellings of a prefix are caught.
    std::replace(path.begin(), path.end(), '/', '\\');
    std::string_view rest = path;
    // The device-namespace prefix is refused; the long-path prefix is allowed only before "UNC\"
    // in any case, or a drive such as "C:\".
    if (starts_with(rest, "\\\\.\\")) return false;
    if (starts_with(rest, "\\\\?\\")) {
        rest.remove_prefix(4);
        std::string prefix(rest.substr(0, 4));
        for (char& c : prefix) c = ascii_upper(c);
        bool drive = rest.size() >= 3 &&
                     ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')) &&
                     rest[1] == ':' && rest[2] == '\\';
        if (prefix == "UNC\\") {
            rest.remove_prefix(4);
        } else if (!drive) {
            return false;
        }
    }
    // Every component is checked, the last included; a drive component such as "C:" passes because
    // its base before the colon is one letter.
    while (true) {
        std::size_t cut = rest.find('\\');
        if (is_reserved_device_name(rest.substr(0, cut))) return false;
        if (cut == std::string_view::npos) return true;
        rest.remove_prefix(cut + 1);
    }
}

std::string picked_display_name(std::string_view file_name, PickedKind kind) {
    std::string_view last = last_path_component(file_name);
    std::string mapped;
    std::size_t pos = 0;
    while (pos < last.size()) {
        auto cp = next_code_point(last, pos);
        // Each code point becomes one character: ASCII from the allowed set stays, anything else,
        // including an undecodable sequence, becomes '_'.
        bool keep = cp && *cp < 0x80 && (is_ascii_alnum(char(*cp)) || is_one_of(*cp, " ()-._"));
        mapped.push_back(keep ? char(*cp) : '_');
    }
    // The name's own extension is dropped and the kind's appended, so the bytes decide it:
    // "scan.v2.PNG" sniffed as JPEG becomes "scan_v2.jpg", and ".png" becomes the fallback stem
    // plus ".jpg".
    std::size_t dot = mapped.rfind('.');
    if (dot != std::string::npos) mapped.resize(dot);
    std::replace(mapped.begin(), mapped.end(), '.', '_');
    return finish_stem(std::move(mapped)) + "." + std::string(picked_kind_info(kind).extension);
}

std::string import_display_stem(std::string_view file_name) {
    std::string_view last = last_path_component(file_name);
    std::size_t dot = last.rfind('.');
    // The extension goes before mapping, and dots are not kept, so "Şube.ödemeleri.csv" gives
    // "Sube_odemeleri".
    if (dot != std::string_view::npos && dot != 0) last = last.substr(0, dot);
    std::string mapped;
    std::size_t pos = 0;
    while (pos < last.size()) {
        auto cp = next_code_point(last, pos);
        if (cp && *cp < 0x80 && (is_ascii_alnum(char(*cp)) || is_one_of(*cp, " ()-_"))) {
            mapped.push_back(char(*cp));
        } else if (std::string_view folded = cp ? turkish_fold(*cp) : ""; !folded.empty()) {
            mapped += folded;
        } else {
            mapped.push_back('_');
        }
    }
    return finish_stem(std::move(mapped));
}

std::string import_display_name(std::string_view file_name, ImportKind kind) {
    // The extension shown comes from the kind, not from the name.
    return import_display_stem(file_name) + "." +
           std::string(import_kind_info(kind).display_extension);
}

std::string refused_display_name(std::string_view file_name) {
    std::string stem = import_display_stem(file_name);
    auto ext = file_extension(last_path_component(file_name));
    if (!ext) return stem;
    // Up to ten ASCII letters or digits of the lowered extension are kept; if none survive, the
    // stem stands alone.
    std::string kept;
    for (char c : *ext)
        if (is_ascii_alnum(c) && kept.size() < 10) kept.push_back(c);
    return kept.empty() ? stem : stem + "." + kept;
}

bool safe_text(std::string_view text, std::size_t max_chars) {
    std::size_t count = 0, pos = 0;
    while (pos < text.size()) {
        auto cp = next_code_point(text, pos);
        // Fails on an undecodable sequence, a character is_unsafe_char flags, or more than
        // max_chars code points; empty text fails too.
        if (!cp || is_unsafe_char(*cp) || ++count > max_chars) return false;
    }
    return count >= 1;
}

bool is_token(std::string_view text) {
    // Exactly the shape random_hex(16) produces: 32 lower-case hex digits.
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<std::string> content_disposition_name(std::string_view header) {
    // The whole header must be printable ASCII or tab, which also keeps lowering byte-for-byte so
    // offsets in the lowered copy fit the original.
    for (char c : header)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
    std::string lowered(header);
    for (char& c : lowered) c = ascii_lower(c);
    std::size_t at = lowered.find("filename=");
    if (at == std::string::npos) return std::nullopt;
    std::size_t open = at + 9;
    // Only a quoted value right after the equals sign is accepted, and the first following quote
    // ends it with no escapes; "filename*=" never matches.
    if (open >= header.size() || header[open] != '"') return std::nullopt;
    std::size_t close = header.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view name = header.substr(open + 1, close - open - 1);
    // The name must be 1 to 200 characters with no control byte or backslash; a tab allowed in the
    // header is refused here.
    if (name.empty() || name.size() > 200) return std::nullopt;
    for (char c : name)
        if (c < 0x20 || c > 0x7E || c == '\\') return std::nullopt;
    return std::string(name);
}

}  // namespace velmora
