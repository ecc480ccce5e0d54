#pragma once
// Unpacks a release package (a .tar.gz of the program's install tree) into an empty folder.
// Only regular files, folders and symbolic links that stay inside the folder are written;
// an absolute path, a ".." step, a hard link, a device or any other kind refuses the whole
// package.
#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"

namespace velmora::updates {

// On failure the folder may hold part of the package; the caller removes it.
Result<void, std::string> unpack_package(std::string_view package,
                                         const std::filesystem::path& into);

}  // namespace velmora::updates
