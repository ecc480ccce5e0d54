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

constexpr FieldSpec kNoFields[] = {{"", 0, false}};
constexpr RecordSpec kEmpty{"Empty", std::span<const FieldSpec>(kNoFields, 0), false};

constexpr FieldSpec kApiGetFields[] = {
    {"path", kString, true},
    {"query", kArray, true, nullptr, kArray, 2},
};
constexpr RecordSpec kApiGet{"ApiGet", kApiGetFields, false};

constexpr FieldSpec kApiWriteFields[] = {
    {"method", kString, true},
    {"path", kString, true},
    {"body", kAny, true},
};
constexpr RecordSpec kApiWrite{"ApiWrite", kApiWriteFields, false};

constexpr FieldSpec kPhoneFields[] = {{"phone", kString, true}};
constexpr RecordSpec kPhone{"Phone", kPhoneFields, false};

constexpr FieldSpec kVerifyFields[] = {{"phone", kString, true}, {"code", kString, true}};
constexpr RecordSpec kVerify{"VerifyOtp", kVerifyFields, false};

constexpr FieldSpec kFilePickFields[] = {{"purpose", kString, true},
                                         {"context", kString | kNull, false}};
constexpr RecordSpec kFilePick{"FilePick", kFilePickFields, false};

constexpr FieldSpec kTokenFields[] = {{"token", kString, true}};
constexpr RecordSpec kToken{"Token", kTokenFields, false};

constexpr FieldSpec kIdFields[] = {{"id", kString, true}};
constexpr RecordSpec kId{"FileId", kIdFields, false};

constexpr FieldSpec kStockListFields[] = {
    {"q", kString, false},         {"status", kString, false},    {"sortBy", kString, false},
    {"sortOrder", kString, false}, {"isActive", kBoolean, false},
};
constexpr RecordSpec kStockListQuery{"StockListQuery", kStockListFields, true};

constexpr FieldSpec kDailyReportFields[] = {{"period", kString, true}, {"date", kString, false}};
constexpr RecordSpec kDailyReportQuery{"DailyReportQuery", kDailyReportFields, true};

constexpr FieldSpec kFileSaveFields[] = {
    {"target", kString, true},
    {"id", kString, true},
    {"list", kObject, false, &kStockListQuery},
    {"report", kObject, false, &kDailyReportQuery},
};
constexpr RecordSpec kFileSave{"FileSave", kFileSaveFields, false};

constexpr FieldSpec kImportSendFields[] = {
    {"tokens", kArray, true, nullptr, kString},
    {"clientRequestId", kString, true},
    {"sourceSystemName", kString | kNull, false},
    {"customerNote", kString | kNull, false},
};
constexpr RecordSpec kImportSend{"ImportSend", kImportSendFields, false};

constexpr FieldSpec kMaintenanceFields[] = {{"plate", kString, true}, {"day", kString, true}};
constexpr RecordSpec kMaintenanceNote{"MaintenanceNote", kMaintenanceFields, true};

constexpr FieldSpec kWhatsappFields[] = {
    {"phone", kString, true},
    {"shop", kString | kNull, false},
    {"maintenance", kObject, false, &kMaintenanceNote},
};
constexpr RecordSpec kWhatsapp{"WhatsappOpen", kWhatsappFields, false};

using enum ErrorFamily;
using enum ExecMode;

const CommandSpec kCommands[] = {
    {"api_get", &kApiGet, Api, Blocking, &handle_api_get},
    {"api_write", &kApiWrite, Api, Blocking, &handle_api_write},
    {"app_api_env", &kEmpty, Never, Immediate, &handle_app_api_env},
    {"auth_request_otp", &kPhone, Session, Blocking, &handle_auth_request_otp},
    {"auth_verify_otp", &kVerify, Session, Blocking, &handle_auth_verify_otp},
    {"auth_refresh", &kEmpty, Session, Blocking, &handle_auth_refresh},
    {"auth_logout", &kEmpty, Session, Blocking, &handle_auth_logout},
    {"auth_clear", &kEmpty, Session, Blocking, &handle_auth_clear},
    {"file_pick", &kFilePick, File, Blocking, &handle_file_pick},
    {"file_upload", &kToken, File, Blocking, &handle_file_upload},
    {"file_discard", &kToken, File, Blocking, &handle_file_discard},
    {"file_view", &kId, Document, Blocking, &handle_file_view},
    {"file_save", &kFileSave, Document, Blocking, &handle_file_save},
    {"import_pick", &kEmpty, Import, Blocking, &handle_import_pick},
    {"import_send", &kImportSend, Import, Blocking, &handle_import_send},
    {"import_discard", &kToken, Import, Blocking, &handle_import_discard},
    {"whatsapp_open", &kWhatsapp, Document, Blocking, &handle_whatsapp_open},
    {"support_chat_open", &kEmpty, Document, Blocking, &handle_support_chat_open},
    {"update_check", &kEmpty, Update, Blocking, &handle_update_check},
    {"update_install", &kEmpty, Update, Blocking, &handle_update_install},
};

}  // namespace

std::span<const CommandSpec> command_table() {
    return kCommands;
}

const CommandSpec* find_command(std::string_view name) {
    auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                           [&](const CommandSpec& c) { return c.name == name; });
    if (it == std::end(kCommands) || it->handler == nullptr) return nullptr;
    return &*it;
}

}  // namespace velmora
