/*
 * Tests the pure classification and cleaning helpers: magic-byte sniffing, import classification
 * by extension confirmed by content, path safety against reserved device names, display-name
 * cleaning for picked, imported and refused files, plain-text validation, and Content-Disposition
 * filename extraction. Each test is a table of inputs and expected results, and a failing row
 * prints its input.
 */
#include "file_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

using namespace std::string_literals;

// Each signature constant is padded with filler so it is long enough for the sniffer's minimum
// lengths.
const std::string kJpeg = "\xFF\xD8\xFF\xE0"s + std::string(20, 'j');
const std::string kPng = "\x89PNG\r\n\x1A\n"s + std::string(20, 'p');
const std::string kWebp = "RIFF\x10\0\0\0WEBPVP8L"s + std::string(8, 'w');
const std::string kPdf = "%PDF-1.7\n"s;
const std::string kZip = "PK\x03\x04"s + std::string(30, 'z');
const std::string kCompound = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(8, 'c');

// Builds a single ftyp box: a four-byte big-endian size, the tag, the major brand, four zero bytes
// of minor version and then the compatible brands. For iso_media("heic", "") the body is 12 bytes,
// so the size is 16, written as the bytes 0, 0, 0, 16.
std::string iso_media(std::string major, std::string compat) {
    std::string body = "ftyp" + major + "\0\0\0\0"s + compat;
    std::uint32_t n = 4 + body.size();
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + body;
}

TEST(Sniff, RecognisesEachKindAndNothingShort) {
    // Rows show how short data is handled: a JPEG needs three signature bytes, a PNG all eight,
    // and a box whose declared size exceeds the data is read only up to the data's end.
    struct Case {
        std::string bytes;
        Sniffed want;
    } cases[] = {
        {kJpeg, Sniffed::Jpeg},
        {"\xFF\xD8\xFF"s, Sniffed::Jpeg},
        {"\xFF\xD8"s, Sniffed::None},
        {kPng, Sniffed::Png},
        {kPng.substr(0, 7), Sniffed::None},
        {kWebp, Sniffed::Webp},
        {"RIFF\x10\0\0\0WEBPVP8Q"s + "xxxx", Sniffed::None},
        {kPdf, Sniffed::Pdf},
        {"%PDF"s, Sniffed::None},  // four bytes: too short to be anything
        {"%PDF_1.4"s, Sniffed::None},
        {iso_media("heic", ""), Sniffed::Heif},
        {iso_media("isom", "avc1MIF1"), Sniffed::Heif},  // compatible brand, any case
        {iso_media("isom", "avc1mp41"), Sniffed::None},
        // Minor version (offset 12) is skipped even when it reads like a brand.
        {"\0\0\0\x10"
         "ftypisomheic"s,
         Sniffed::None},
        // Box size larger than the data falls back to the data length.
        {"\xFF\xFF\xFF\xFF"
         "ftypmif1\0\0\0\0"s,
         Sniffed::Heif},
        {"<html><body>"s, Sniffed::None},
        {""s, Sniffed::None},
    };
    // The raw bytes are printed on failure, so a binary row shows unreadable output.
    for (const auto& c : cases) EXPECT_EQ(sniff(c.bytes), c.want) << c.bytes;
}

// The 16-byte box header plus twelve four-byte brands puts heic at offset 16 + 48 = 64, just past
// the range the sniffer reads.
TEST(Sniff, BrandsBeyondSixtyFourBytesAreIgnored) {
    std::string compat;
    for (int i = 0; i < 12; ++i) compat += "avc1";
    compat += "heic";  // at offset 64
    EXPECT_EQ(sniff(iso_media("isom", compat)), Sniffed::None);
}

TEST(ClassifyImport, ExtensionChoosesAndBytesConfirm) {
    // Rows show that the extension is matched without case on the last path component only. Text
    // kinds are refused when they begin with markup, even after whitespace, a byte-order mark or a
    // no-break space, or when they hold a NUL or other control byte. Any kind is refused when it
    // starts with an executable or script header. A name without a usable extension, or with one
    // outside the list, gives nothing.
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<ImportKind> want;
    } cases[] = {
        {"musteriler.csv", "ad;telefon\r\nAli;0532\r\n", ImportKind::Csv},
        {"bom.csv",
         "\xEF\xBB\xBF"
         "ad,soyad\r\n",
         ImportKind::Csv},
        {"html.csv", "   \n <html><body>", std::nullopt},
        {"nbsp-html.txt", "\xC2\xA0<script>", std::nullopt},
        {"nul.csv", "a,b\0c"s, std::nullopt},
        {"bell.tsv", "a\tb\x07", std::nullopt},
        {"empty-after-bom.txt", "\xEF\xBB\xBF", ImportKind::Txt},
        {"M.txt", "M", ImportKind::Txt},  // one byte is never an executable
        {"MZ.txt", "MZ", std::nullopt},
        {"script.txt", "#!/bin/sh\n", std::nullopt},
        {"stok.xlsx", "MZ\x90\0"s + kZip, std::nullopt},
        {"stok.xlsx", kZip, ImportKind::Xlsx},
        {"STOK.XLSX", kZip, ImportKind::Xlsx},
        {"eski.xls", kCompound, ImportKind::Xls},
        {"eski.xls", kZip, std::nullopt},
        {"excel-as.csv", kZip, std::nullopt},
        {"belge.docx", kZip, ImportKind::Docx},
        {"tablo.ods", kZip, ImportKind::Ods},
        {"not.rtf", "{\\rtf1", ImportKind::Rtf},
        {"kisa.rtf", "{\\rt", std::nullopt},
        {"fatura.pdf", kPdf, ImportKind::Pdf},
        {"foto.jpeg", kJpeg, ImportKind::Jpeg},
        {"foto.jpeg", kPng, std::nullopt},  // the extension chooses the kind
        {"foto.png", kPng, ImportKind::Png},
        {"foto.webp", kWebp, ImportKind::Webp},
        {"foto.heic", iso_media("heic", ""), ImportKind::Heic},
        {"foto.heif", iso_media("mif1", ""), ImportKind::Heif},
        {"elf.csv",
         "\x7F"
         "ELF\x02\x01"s,
         std::nullopt},
        {"java.csv", "\xCA\xFE\xBA\xBE"s, std::nullopt},
        {"macho.pdf",
         "\xCF\xFA\xED\xFE"
         "%PDF-"s,
         std::nullopt},
        {"noext", "a,b", std::nullopt},
        {".csv", "a,b", std::nullopt},
        {"trailing.", "a,b", std::nullopt},
        {"prog.exe", "a,b", std::nullopt},
        {"/tmp/klasor.csv/veri.csv", "a", ImportKind::Csv},
    };
    // The message names the file, since several rows share the same bytes.
    for (const auto& c : cases) EXPECT_EQ(classify_import(c.name, c.bytes), c.want) << c.name;
}

// Rows show reserved device names refused in any case and in any path component, even when
// followed by spaces, a stream suffix or a superscript digit, while longer names that only begin
// with one pass. Device-namespace prefixes are refused unless a full drive path or a UNC share
// path follows, and the empty path counts as safe.
TEST(PathIsSafe, ReservedNamesAndDeviceForms) {
    struct Case {
        std::string path;
        bool safe;
    } cases[] = {
        {"C:\\Users\\ali\\CON.txt", false},
        {"/home/ali/con.txt", false},
        {"/home/ali/com1/fatura.pdf", false},
        {"C:\\belgeler\\LPT\xC2\xB9.png", false},
        {"C:\\x\\nul .pdf", false},  // trailing spaces before the dot do not hide it
        {"C:\\x\\aux:stream", false},
        {"C:\\x\\CONOUT$", false},
        {"\\\\.\\PhysicalDrive0", false},
        {"//./pipe/x", false},
        {"\\\\?\\GLOBALROOT\\Device\\x", false},
        {"\\\\?\\", false},
        {"\\\\?\\C:", false},
        {"\\\\?\\C:\\Users\\a.pdf", true},
        {"\\\\?\\unc\\server\\share\\a.pdf", true},
        {"\\\\?\\UNC\\server\\PRN", false},
        {"C:\\x\\CONSOLE.pdf", true},
        {"C:\\x\\COM10.pdf", true},
        {"C:\\x\\COM0.pdf", true},
        {"/home/ali//fatura.pdf", true},
        {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(path_is_safe(c.path), c.safe) << c.path;
}

// Picked names replace each non-ASCII character with one underscore, while import names first turn
// Turkish letters into plain ASCII and replace only what is left, one underscore per character.
// Both put the kind's own extension in place of the given one and turn inner dots and NUL bytes
// into underscores. The picked rows also show quotes, semicolons, equals signs, CR, LF and invalid
// bytes becoming underscores, outer spaces trimmed, an empty stem replaced by a fixed word and a
// long stem cut to 80 characters. Refused names keep a lower-cased extension of at most ten ASCII
// letters and drop any other.
TEST(DisplayNames, PickedImportedAndRefused) {
    EXPECT_EQ(picked_display_name("C:\\x\\Fatura Ödeme (1).JPEG", PickedKind::Jpeg),
              "Fatura _deme (1).jpg");
    EXPECT_EQ(import_display_name("C:\\x\\Fatura Ödeme (1).JPEG", ImportKind::Jpeg),
              "Fatura Odeme (1).jpg");
    EXPECT_EQ(picked_display_name("/x/resim.jpg", PickedKind::Png), "resim.png");
    EXPECT_EQ(picked_display_name("/x/.png", PickedKind::Png), "dosya.png");
    EXPECT_EQ(picked_display_name("a.b.c.pdf", PickedKind::Pdf), "a_b_c.pdf");
    EXPECT_EQ(picked_display_name("x/\"; evil=\"1\r\n.pdf", PickedKind::Pdf), "__ evil__1__.pdf");
    EXPECT_EQ(picked_display_name("  \xFF\xFE  .jpg", PickedKind::Jpeg), "__.jpg");
    EXPECT_EQ(picked_display_name("a\0b.pdf"s, PickedKind::Pdf), "a_b.pdf");
    EXPECT_EQ(import_display_name("a\0b.csv"s, ImportKind::Csv), "a_b.csv");
    EXPECT_EQ(picked_display_name(std::string(200, 'a') + ".pdf", PickedKind::Pdf),
              std::string(80, 'a') + ".pdf");
    EXPECT_EQ(import_display_name(".bashrc", ImportKind::Txt), "_bashrc.txt");
    EXPECT_EQ(import_display_name("Şube İstanbul.v2.xlsx", ImportKind::Xlsx),
              "Sube Istanbul_v2.xlsx");
    EXPECT_EQ(import_display_name("日本.csv", ImportKind::Csv), "__.csv");
    EXPECT_EQ(refused_display_name("/x/Kurulum.EXE"), "Kurulum.exe");
    EXPECT_EQ(refused_display_name("x.ş-@!"), "x");
    EXPECT_EQ(refused_display_name("x.ABCDEFGHIJKLMN"), "x.abcdefghij");
    EXPECT_EQ(refused_display_name("noext"), "noext");
    EXPECT_EQ(refused_display_name(""), "dosya");
}

// The limit counts characters, not bytes: the first string has 12 characters but 13 bytes, so it
// passes at 12 and fails at 11.
TEST(SafeText, LengthInCharactersAndForbiddenSet) {
    EXPECT_TRUE(safe_text("Yağ filtresi", 12));
    EXPECT_FALSE(safe_text("Yağ filtresi", 11));
    EXPECT_FALSE(safe_text("", 10));
    // Rows cover control characters, bidirectional formatting marks, a leading byte-order mark,
    // and malformed UTF-8 including an encoded surrogate.
    for (std::string bad : {"a\tb"s, "a\x7F"s, "a\xC2\x85"s, "a\u061C"s, "a\u200Eb"s, "a\u202Eb"s,
                            "a\u2066"s, "\uFEFFa"s, "\xC3("s, "\xED\xA0\x80"s})
        EXPECT_FALSE(safe_text(bad, 100)) << bad;
}

// Only a plain quoted filename parameter is taken, matched without case, and filename* is passed
// over. A value that is unquoted, empty, unterminated, holds a backslash, tab or non-ASCII byte,
// or runs past 200 characters gives nothing, while exactly 200 passes.
TEST(ContentDisposition, TakesOnlyAPlainQuotedName) {
    struct Case {
        std::string header;
        std::optional<std::string> want;
    } cases[] = {
        {"attachment; filename=\"Teklif Q-12.pdf\"", "Teklif Q-12.pdf"},
        {"attachment; FILENAME=\"Rapor.pdf\"", "Rapor.pdf"},
        {"attachment; filename*=UTF-8''x.pdf; filename=\"y.pdf\"", "y.pdf"},
        {"attachment; filename=rapor.pdf", std::nullopt},
        {"attachment; filename=\"\"", std::nullopt},
        {"attachment; filename=\"a\\b.pdf\"", std::nullopt},
        {"attachment; filename=\"a\tb.pdf\"", std::nullopt},
        {"attachment; filename=\"r\xC3\xA7.pdf\"", std::nullopt},
        {"attachment; filename=\"open", std::nullopt},
        {"attachment; filename=\"" + std::string(201, 'a') + "\"", std::nullopt},
        {"attachment; filename=\"" + std::string(200, 'a') + "\"", std::string(200, 'a')},
    };
    for (const auto& c : cases) EXPECT_EQ(content_disposition_name(c.header), c.want) << c.header;
}

}  // namespace
}  // namespace velmora
