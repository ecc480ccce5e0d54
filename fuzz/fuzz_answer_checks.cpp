// The checks an API answer meets on its way to the UI, against their slower references: the
// piece-by-piece JSON check must agree with the whole-text check however the text is cut, and
// the stock search's cut of a canonical answer must equal parsing, erasing and writing it out.
#include <cstdlib>
#include <string_view>

#include "item_costs.h"
#include "json_syntax.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte sets how the text arrives: pieces of 1 to 256 bytes.
    const std::size_t step = std::size_t{data[0]} + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    JsonTextCheck check;
    for (std::size_t end = step; end < text.size(); end += step) check.advance(text.substr(0, end));
    if (check.finish(text) != is_json_text(text)) std::abort();
    if (auto cut = canonical_without_item_costs(text);
        cut && cut != without_item_costs_by_parse(text))
        std::abort();
    return 0;
}
