/*
 * Maps an error code to its user-facing sentence in one of three tables, one per error set, and
 * builds the JSON error value from that pair. Both public calls go through lookup, which picks the
 * set's table, searches it and falls back to the table's first row.
 */
#include "file_errors.h"

#include <algorithm>
#include <span>

namespace velmora {
namespace {

// One table row: the code a caller passes and the sentence shown for it, both views of string
// literals.
struct Entry {
    std::string_view code;
    std::string_view message;
};

// Sentences used by several tables are named once, so the same code reads alike across sets.
constexpr std::string_view kInvalid = "İstek geçersiz.";
constexpr std::string_view kBusy = "Başka bir dosya işlemi sürüyor. Bitmesini bekleyin.";
constexpr std::string_view kUnsupported = "Bu dosya türü desteklenmiyor.";
constexpr std::string_view kGone = "Dosya artık kullanılamıyor. Yeniden seçin.";

// Every table starts with "invalidRequest" because lookup answers table.front() for an unknown
// code; moving that row would change the fallback.
constexpr Entry kFile[] = {
    {"invalidRequest", kInvalid},
    {"busy", kBusy},
    {"tooMany", "Çok fazla dosya seçildi. Birini kaldırın."},
    {"unreadable", "Dosya okunamadı. Başka bir dosya seçin."},
    {"empty", "Dosya boş."},
    {"tooLarge", "Dosya en fazla 15 MB olabilir."},
    {"unsupported", kUnsupported},
    {"heic", "HEIC/HEIF desteklenmiyor. JPEG, PNG veya WebP seçin."},
    {"photoOnly", "Bu işlem için fotoğraf seçin (JPEG, PNG veya WebP)."},
    {"unknownToken", kGone},
    {"sessionChanged", "Oturum değişti. Dosya gönderilmedi."},
    {"answerMismatch", "Sunucu beklenmeyen bir yanıt verdi. Dosyayı yeniden seçin."},
};

constexpr Entry kDocument[] = {
    {"invalidRequest", kInvalid},
    {"busy", kBusy},
    {"sessionChanged", "Oturum değişti. Dosya kaydedilmedi."},
    {"notCompleted", "Servis PDF'i yalnız tamamlanan servis için kaydedilir."},
    {"tooLarge", "Dosya çok büyük."},
    {"unsupported", kUnsupported},
    {"notPdf", "Sunucu PDF göndermedi. Biraz sonra tekrar deneyin."},
    {"wrongExtension", "Dosya adının uzantısını değiştirmeyin."},
    {"writeFailed", "Dosya kaydedilemedi. Başka bir yer seçin."},
    {"badPhone", "Telefon numarası geçerli değil."},
    {"unavailable", "WhatsApp açılamadı."},
    {"storageNotSet", "Bu sürümde dekont kaydedilemez."},
};

constexpr Entry kImport[] = {
    {"invalidRequest", kInvalid},
    {"busy", kBusy},
    {"unreadable", "Dosya seçilemedi. Lütfen tekrar deneyin."},
    {"empty", "Dosya boş."},
    {"tooLarge", "Dosya en fazla 20 MB olabilir."},
    {"unsupported", kUnsupported},
    {"tooMany", "En fazla 10 dosya yüklenebilir."},
    {"totalTooLarge", "Dosyaların toplam boyutu 80 MB sınırını aşıyor."},
    {"required", "En az bir dosya seçin."},
    {"noteTooLong", "Not çok uzun."},
    {"sourceTooLong", "Kaynak sistem adı çok uzun."},
    {"unknownToken", kGone},
    {"sessionChanged", "Oturum değişti. Dosyalar gönderilmedi."},
};

// The switch names every enumerator; the trailing return runs only for a value outside the enum,
// such as one made by a cast, and then uses the file table.
std::span<const Entry> entries(FileErrorSet set) {
    switch (set) {
        case FileErrorSet::File:
            return kFile;
        case FileErrorSet::Document:
            return kDocument;
        case FileErrorSet::Import:
            return kImport;
    }
    return kFile;
}

// A linear search over twelve or thirteen rows; the first row whose code equals the argument wins.
const Entry& lookup(FileErrorSet set, std::string_view code) {
    auto table = entries(set);
    auto it =
        std::find_if(table.begin(), table.end(), [&](const Entry& e) { return e.code == code; });
    return it == table.end() ? table.front() : *it;
}

}  // namespace

std::string_view file_error_message(FileErrorSet set, std::string_view code) {
    return lookup(set, code).message;
}

// The code in the result comes from the found row, so an unknown code yields "invalidRequest" and
// its message rather than echoing the unknown code.
Json file_error(FileErrorSet set, std::string_view code) {
    const Entry& e = lookup(set, code);
    return Json{{"kind", "file"}, {"code", e.code}, {"message", e.message}};
}

}  // namespace velmora
