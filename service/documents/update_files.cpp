#include "documents/update_files.h"

#include <filesystem>

namespace velmora::service {

void serve_update_files(httplib::Server& server, const std::string& data_dir) {
    const auto folder = std::filesystem::path(data_dir) / "updates";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return;
    // httplib refuses ".." in mounted paths; a missing file falls through to the API's 404.
    server.set_mount_point("/updates", folder.string());
    server.set_file_extension_and_mimetype_mapping("gz", "application/gzip");
    server.set_file_extension_and_mimetype_mapping("minisig", "text/plain");
}

}  // namespace velmora::service
