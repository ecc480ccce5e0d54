// The twenty host commands, declared once. Dispatch, decoding and every front end (the
// desktop bridge, tools/hostcall) are driven from this table.
#include <algorithm>

#include "auth_flow.h"
#include "command.h"
#include "data_import.h"
#include "env_command.h"
#include "fetch_transport.h"
#include "file_commands.h"
#include "file_save.h"
#include "update_commands.h"
#include "whatsapp.h"

namespace velmora {
namespace {

// C++ has no zero-length arrays, so one unused entry gives kEmpty's span storage to point at, and
// the span's length of 0 keeps it from being read. kEmpty accepts any object, extra keys included.
constexpr FieldShape kNoFields[] = {{"", 0, false}};
constexpr RecordShape kEmpty{"Empty", std::span<const FieldShape>(kNoFields, 0), false};

// Each query item must be an array of exactly two strings: [["page","2"]] passes, while [["page"]]
// fails on shape and a non-array item fails on item type.
constexpr FieldShape kApiGetFields[] = {
    {"path", kString, true},
    {"query", kArray, true, nullptr, kArray, 2},
};
constexpr RecordShape kApiGet{"ApiGet", kApiGetFields, false};

constexpr FieldShape kApiWriteFields[] = {
    {"method", kString, true},
    {"path", kString, true},
    {"body", kAny, true},
};
constexpr RecordShape kApiWrite{"ApiWrite", kApiWriteFields, false};

constexpr FieldShape kPhoneFields[] = {{"phone", kString, true}};
constexpr RecordShape kPhone{"Phone", kPhoneFields, false};

constexpr FieldShape kVerifyFields[] = {{"phone", kString, true}, {"code", kString, true}};
constexpr RecordShape kVerify{"VerifyOtp", kVerifyFields, false};

constexpr FieldShape kFilePickFields[] = {{"purpose", kString, true},
                                          {"context", kString | kNull, false}};
constexpr RecordShape kFilePick{"FilePick", kFilePickFields, false};

constexpr FieldShape kTokenFields[] = {{"token", kString, true}};
constexpr RecordShape kToken{"Token", kTokenFields, false};

constexpr FieldShape kIdFields[] = {{"id", kString, true}};
constexpr RecordShape kId{"FileId", kIdFields, false};

constexpr FieldShape kStockListFields[] = {
    {"q", kString, false},         {"status", kString, false},    {"sortBy", kString, false},
    {"sortOrder", kString, false}, {"isActive", kBoolean, false},
};
// The final true in this and the other nested records makes decode_args refuse keys they do not
// list; the top-level records here let unknown keys through.
constexpr RecordShape kStockListQuery{"StockListQuery", kStockListFields, true};

constexpr FieldShape kDailyReportFields[] = {{"period", kString, true}, {"date", kString, false}};
constexpr RecordShape kDailyReportQuery{"DailyReportQuery", kDailyReportFields, true};

// list and report are checked against their own records only when they are present and are
// objects; nothing in decoding stops both from appearing together.
constexpr FieldShape kFileSaveFields[] = {
    {"target", kString, true},
    {"id", kString, true},
    {"list", kObject, false, &kStockListQuery},
    {"report", kObject, false, &kDailyReportQuery},
};
constexpr RecordShape kFileSave{"FileSave", kFileSaveFields, false};

// tokens must be an array whose items are all strings; an empty array passes because the item loop
// never runs.
constexpr FieldShape kImportSendFields[] = {
    {"tokens", kArray, true, nullptr, kString},
    {"clientRequestId", kString, true},
    {"sourceSystemName", kString | kNull, false},
    {"customerNote", kString | kNull, false},
};
constexpr RecordShape kImportSend{"ImportSend", kImportSendFields, false};

constexpr FieldShape kMaintenanceFields[] = {{"plate", kString, true}, {"day", kString, true}};
constexpr RecordShape kMaintenanceNote{"MaintenanceNote", kMaintenanceFields, true};

constexpr FieldShape kWhatsappFields[] = {
    {"phone", kString, true},
    {"shop", kString | kNull, false},
    {"maintenance", kObject, false, &kMaintenanceNote},
};
constexpr RecordShape kWhatsapp{"WhatsappOpen", kWhatsappFields, false};

using enum ErrorFamily;
using enum ExecMode;
// Names the table's sixth column; only file_upload, file_save and import_send set it.
constexpr bool kPassesApiErrors = true;

// Lookup compares names in table order and stops at the first match, so a name listed twice would
// only ever reach its first entry.
const CommandDecl kCommands[] = {
    {"api_get", &kApiGet, Api, Blocking, &handle_api_get},
    {"api_write", &kApiWrite, Api, Blocking, &handle_api_write},
    {"app_api_env", &kEmpty, Never, Immediate, &handle_app_api_env},
    {"auth_request_otp", &kPhone, Session, Blocking, &handle_auth_request_otp},
    {"auth_verify_otp", &kVerify, Session, Blocking, &handle_auth_verify_otp},
    {"auth_refresh", &kEmpty, Session, Blocking, &handle_auth_refresh},
    {"auth_logout", &kEmpty, Session, Blocking, &handle_auth_logout},
    {"auth_clear", &kEmpty, Session, Blocking, &handle_auth_clear},
    {"file_pick", &kFilePick, File, Blocking, &handle_file_pick},
    {"file_upload", &kToken, File, Blocking, &handle_file_upload, kPassesApiErrors},
    {"file_discard", &kToken, File, Blocking, &handle_file_discard},
    {"file_view", &kId, Document, Blocking, &handle_file_view},
    {"file_save", &kFileSave, Document, Blocking, &handle_file_save, kPassesApiErrors},
    {"import_pick", &kEmpty, Import, Blocking, &handle_import_pick},
    {"import_send", &kImportSend, Import, Blocking, &handle_import_send, kPassesApiErrors},
    {"import_discard", &kToken, Import, Blocking, &handle_import_discard},
    {"whatsapp_open", &kWhatsapp, Document, Blocking, &handle_whatsapp_open},
    {"support_chat_open", &kEmpty, Document, Blocking, &handle_support_chat_open},
    {"update_check", &kEmpty, Update, Blocking, &handle_update_check},
    {"update_install", &kEmpty, Update, Blocking, &handle_update_install},
};

}  // namespace

std::span<const CommandDecl> command_table() {
    return kCommands;
}

// Linear search over the table. An unknown name or an entry with no handler both give nullptr,
// which dispatch reports as an unknown command.
const CommandDecl* find_command(std::string_view name) {
    auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                           [&](const CommandDecl& c) { return c.name == name; });
    if (it == std::end(kCommands) || it->handler == nullptr) return nullptr;
    return &*it;
}

}  // namespace velmora
