#pragma once
// What a file is, judged by its bytes rather than its name, and the names the host lets the UI
// and the server see. Everything here is pure: no I/O, no clock, no randomness.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/unsafe_chars.h"
#include "rules/utf8_decode.h"

namespace velmora {

// Attachments a user may pick (payment proofs, photos, expense documents).
enum class PickedKind : std::uint8_t { Jpeg = 0, Png = 1, Webp = 2, Pdf = 3 };

struct PickedKindInfo {
    std::string_view ui_name;
    std::string_view extension;
    std::string_view content_type;
};
const PickedKindInfo& picked_kind_info(PickedKind kind);

// Sniffing knows one more family than can be picked: HEIC/HEIF is recognised so that it can be
// refused with its own message.
enum class Sniffed : std::uint8_t { Jpeg, Png, Webp, Pdf, Heif, None };
Sniffed sniff(std::string_view bytes);
std::optional<PickedKind> picked_kind_of(Sniffed sniffed);

enum class ImportKind : std::uint8_t {
    Csv,
    Tsv,
    Txt,
    Rtf,
    Pdf,
    Xlsx,
    Xls,
    Docx,
    Doc,
    Ods,
    Jpeg,
    Png,
    Webp,
    Heic,
    Heif,
};
inline constexpr std::size_t kImportKindCount = 15;

struct ImportKindInfo {
    std::string_view ui_name;
    std::string_view display_extension;
    std::string_view content_type;
};
const ImportKindInfo& import_kind_info(ImportKind kind);

// The extension after the last dot, lower-cased; none when there is no dot, or the dot is the
// first or the last character.
std::optional<std::string> file_extension(std::string_view file_name);

// The extension picks the kind and the bytes must confirm it; executables are refused whatever
// they are called. std::nullopt means "unsupported".
std::optional<ImportKind> classify_import(std::string_view file_name, std::string_view bytes);

// Refuses device paths and reserved device names in any component, so a dialog answer can never
// make the host open a console, a port or a pipe instead of a file.
bool path_is_safe(std::string_view path);

// The last component of a path, split at either slash.
std::string_view last_path_component(std::string_view path);

std::string picked_display_name(std::string_view file_name, PickedKind kind);
std::string import_display_stem(std::string_view file_name);
std::string import_display_name(std::string_view file_name, ImportKind kind);
std::string refused_display_name(std::string_view file_name);

// Valid UTF-8 of 1..max_chars code points, none of them a control, bidi or invisible character.
bool safe_text(std::string_view text, std::size_t max_chars);

// Exactly 32 lower-case hexadecimal digits.
bool is_token(std::string_view text);

// The file name a server proposes in Content-Disposition, when it is a plain printable name.
std::optional<std::string> content_disposition_name(std::string_view header_value);

}  // namespace velmora
