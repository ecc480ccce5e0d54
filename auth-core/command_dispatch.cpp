/*
 * Validates host command arguments against declared shapes and runs the matching handler, turning
 * every failure into a JSON error value. dispatch looks the name up in the command table.
 * run_command checks nesting depth, then decode_args checks keys and kinds, then the handler runs
 * on the unchanged args. Any handler error outside the command's family is swapped for that
 * family's generic failure, and dispatch_guarded adds a catch for std::exception around the whole
 * path.
 */
#include <cstdio>
#include <string>

#include "command.h"
#include "error_family.h"
#include "json_depth.h"

namespace velmora {
namespace {

// Maps a JSON value to a single kind flag so callers can test it against a mask of allowed kinds
// with a bitwise and; anything not matched above counts as kNull.
std::uint8_t kind_of(const Json& v) {
    if (v.is_string()) return kString;
    if (v.is_number()) return kNumber;
    if (v.is_boolean()) return kBoolean;
    if (v.is_array()) return kArray;
    if (v.is_object()) return kObject;
    return kNull;
}

}  // namespace

// Only checks, never converts: the handler later reads the original args. Fields are checked in
// declaration order and the first failure is returned, so a record with two bad keys reports only
// the first, and a nested record's message comes back unchanged.
Result<void, std::string> decode_args(const RecordShape& spec, const Json& args) {
    if (!args.is_object()) return fail(std::string("invalid args: expected an object"));
    for (const FieldShape& f : spec.fields) {
        auto it = args.find(std::string(f.key));
        if (it == args.end()) {
            if (f.required) return fail("invalid args: missing key `" + std::string(f.key) + "`");
            continue;
        }
        const Json& v = *it;
        if ((kind_of(v) & f.kinds) == 0)
            return fail("invalid args: wrong type for `" + std::string(f.key) + "`");
        // A nested record is checked only when the value is an object, so other kinds allowed by
        // the mask pass without it.
        if (f.record && v.is_object()) {
            auto nested = decode_args(*f.record, v);
            if (!nested) return fail(std::move(nested).error());
        }
        if (v.is_array() && f.item_kinds != 0) {
            for (const Json& item : v) {
                if ((kind_of(item) & f.item_kinds) == 0)
                    return fail("invalid args: wrong item type in `" + std::string(f.key) + "`");
                if (f.tuple_size > 0) {
                    if (!item.is_array() || item.size() != static_cast<size_t>(f.tuple_size))
                        return fail("invalid args: wrong item shape in `" + std::string(f.key) +
                                    "`");
                    // Tuple items must hold strings only; for api_get's query, [["page","2"]]
                    // passes and [["page",2]] fails here.
                    for (const Json& part : item)
                        if (!part.is_string())
                            return fail("invalid args: wrong item type in `" + std::string(f.key) +
                                        "`");
                }
            }
        }
    }
    if (spec.refuse_unknown_keys) {
        for (auto it = args.begin(); it != args.end(); ++it) {
            bool known = false;
            for (const FieldShape& f : spec.fields) known = known || f.key == it.key();
            if (!known) return fail("invalid args: unknown key `" + it.key() + "`");
        }
    }
    return {};
}

CommandOutcome run_command(const CommandDecl& command, const Json& args, HostContext& ctx) {
    // Depth comes first, so an over-deep value is refused before decode_args or the handler looks
    // at it.
    if (!json_depth_within(args, kMaxArgsDepth)) return fail(Json(std::string(kArgsTooDeep)));
    auto decoded = decode_args(*command.args, args);
    if (!decoded) return fail(Json(std::move(decoded).error()));
    auto outcome = command.handler(args, ctx);
    if (outcome || error_in_family(command, outcome.error())) return outcome;
    // The value itself stays out of the log: it may carry the service's words about a record.
    std::fprintf(stderr, "%.*s answered an error outside its family; sent its generic failure\n",
                 static_cast<int>(command.name.size()), command.name.data());
    return fail(family_generic_failure(command));
}

CommandOutcome dispatch(std::string_view name, const Json& args, HostContext& ctx) {
    const CommandDecl* cmd = find_command(name);
    if (cmd == nullptr) return fail(Json("unknown command: " + std::string(name)));
    return run_command(*cmd, args, ctx);
}

CommandOutcome dispatch_guarded(std::string_view name, const Json& args, HostContext& ctx) {
    try {
        return dispatch(name, args, ctx);
    } catch (const std::exception&) {
        // Only exceptions derived from std::exception become this message, which carries the
        // command name but none of the exception's text.
        return fail(Json("command failed: " + std::string(name)));
    }
}

}  // namespace velmora
