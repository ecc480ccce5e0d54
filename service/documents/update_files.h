#pragma once
// Releases published on this machine (scripts/publish-update), served read-only under
// /updates/ from the "updates" folder beside the service's data.
#include <httplib.h>

#include <string>

namespace velmora::service {

void serve_update_files(httplib::Server& server, const std::string& data_dir);

}  // namespace velmora::service
