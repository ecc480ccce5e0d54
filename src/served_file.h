#pragma once
// One answer of the program's own scheme.
#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct ServedFile {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace velmora
