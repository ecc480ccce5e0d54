#pragma once
// file_pick, file_discard, file_view and file_upload: attachments travel by token, and only the
// host ever holds the bytes.
#include "command.h"

namespace velmora {

CommandOutcome handle_file_pick(const Json& args, HostContext& ctx);
CommandOutcome handle_file_discard(const Json& args, HostContext& ctx);
CommandOutcome handle_file_view(const Json& args, HostContext& ctx);
CommandOutcome handle_file_upload(const Json& args, HostContext& ctx);

}  // namespace velmora
