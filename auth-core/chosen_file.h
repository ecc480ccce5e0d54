#pragma once
// Reading a file the user chose in an open dialog. Only a regular file reached without a final
// symbolic link is read, and never more than the caller's limit plus one byte, so a huge file,
// a device or a pipe cannot stall or exhaust the host.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "result.h"

namespace velmora {

struct Unreadable {};

// Up to `limit + 1` bytes, so the caller can tell "exactly at the limit" from "over it".
Result<std::shared_ptr<std::string>, Unreadable> read_chosen_file(const std::filesystem::path& path,
                                                                  std::size_t limit);

}  // namespace velmora
