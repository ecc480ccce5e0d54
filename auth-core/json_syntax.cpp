#include "json_syntax.h"

#include <simdjson.h>

namespace velmora {

bool is_json_text(std::string_view text) {
    // A parser keeps its buffers between calls; one per worker thread, since it is not
    // safe to share.
    thread_local simdjson::dom::parser parser;
    if (parser.capacity() < text.size() || parser.max_depth() != kMaxJsonTextDepth) {
        if (parser.allocate(text.size(), kMaxJsonTextDepth) != simdjson::SUCCESS) return false;
    }
    return parser.parse(text.data(), text.size(), true).error() == simdjson::SUCCESS;
}

}  // namespace velmora
