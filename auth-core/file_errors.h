#pragma once
// The error values of the file, document and import commands: {kind "file", code, message}.
// The same code can carry a different sentence in each set ("tooLarge" names 15 MB for an
// attachment and 20 MB for an import), so the set is always part of the lookup.
#include <string_view>

#include "json.h"

namespace velmora {

enum class FileErrorSet { File, Document, Import };

// The message of `code` in `set`; an unknown code is a programming error and yields the
// set's "invalidRequest".
std::string_view file_error_message(FileErrorSet set, std::string_view code);
Json file_error(FileErrorSet set, std::string_view code);

}  // namespace velmora
