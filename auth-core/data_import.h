#pragma once
// Sending a workshop's old data to the service's import desk: files are picked one at a time,
// classified and held; import_send carries them all in one multipart request. A file that fails
// a content rule is a "refused" outcome for the UI to list, not an error.
#include <optional>
#include <string>
#include <string_view>

#include "command.h"
#include "result.h"

namespace velmora {

// The trimmed text to send, nullopt when nothing is left; the error is an import error code.
Result<std::optional<std::string>, std::string_view> import_text_field(const Json& value,
                                                                       std::size_t max_chars,
                                                                       bool allow_line_breaks,
                                                                       std::string_view too_long);

CommandOutcome handle_import_pick(const Json& args, HostContext& ctx);
CommandOutcome handle_import_send(const Json& args, HostContext& ctx);
CommandOutcome handle_import_discard(const Json& args, HostContext& ctx);

}  // namespace velmora
