#pragma once
// The command layer: twenty commands declared once (commands.cpp), decoded by shape, dispatched
// by exact name. A handler answers its result or exactly one error value of its family's form.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host_context.h"
#include "json.h"
#include "result.h"

namespace velmora {

enum class ErrorFamily { Never, Api, Session, File, Document, Import, Update };

// How the host runs a handler: Immediate answers on the calling thread; Blocking goes to a
// worker thread because it waits on the network, a dialog or a lock.
enum class ExecMode { Immediate, Blocking };

enum JsonKind : std::uint8_t {
    kString = 1 << 0,
    kNumber = 1 << 1,
    kBoolean = 1 << 2,
    kArray = 1 << 3,
    kObject = 1 << 4,
    kNull = 1 << 5,
    kAny = 0x3f,
};

struct RecordShape;

struct FieldShape {
    std::string_view key;
    std::uint8_t kinds;  // JsonKind mask the value may have
    bool required;
    const RecordShape* record = nullptr;  // an object value is decoded by this record too
    std::uint8_t item_kinds = 0;          // for arrays: every item must have one of these kinds
    int tuple_size = 0;                   // for arrays of arrays: exact size of each inner array
};

struct RecordShape {
    std::string_view name;
    std::span<const FieldShape> fields;
    bool refuse_unknown_keys;
};

// Result of a handler: Ok is the command's JSON result, Err its error value (already in the
// family's form: a bare string, {kind,code,message}, the API error record, or {code,message}).
using CommandOutcome = Result<Json, Json>;
using Handler = CommandOutcome (*)(const Json& args, HostContext& ctx);

struct CommandDecl {
    std::string_view name;
    const RecordShape* args;
    ErrorFamily family;
    ExecMode mode;
    Handler handler;  // nullptr: not built yet, so the command layer refuses it as unknown
    // Commands that send to the service pass its refusals on as the API error record too.
    bool passes_api_errors = false;
};

std::span<const CommandDecl> command_table();

// Looks the name up exactly; nullptr for unknown or unregistered names.
const CommandDecl* find_command(std::string_view name);

// Arguments come from the page; no command needs more nesting than this, and anything deeper
// could exhaust a stack in the JSON library's recursive copy, compare or dump.
inline constexpr std::size_t kMaxArgsDepth = 64;
inline constexpr std::string_view kArgsTooDeep = "invalid args: nested too deeply";

// Checks the arguments against the record; on refusal, a plain text from the command layer.
Result<void, std::string> decode_args(const RecordShape& spec, const Json& args);

// Decoding, the handler, and the handler's error held to the command's family (a stray one is
// logged and answered as the family's generic failure).
CommandOutcome run_command(const CommandDecl& command, const Json& args, HostContext& ctx);

// Lookup and run_command in one step. A command-layer refusal is a bare JSON string that is none
// of the handlers' messages.
CommandOutcome dispatch(std::string_view name, const Json& args, HostContext& ctx);

// dispatch() for front ends: a handler is written not to throw, but should one slip (a JSON
// library error, an allocation), the caller gets a command-layer refusal instead of the
// process ending.
CommandOutcome dispatch_guarded(std::string_view name, const Json& args, HostContext& ctx);

}  // namespace velmora
