#pragma once
// The stock search answer without its items' purchase costs, cut out of the text as the service
// sent it. The host answers that search in its canonical form (compact, object keys in
// ascending byte order, strings and numbers as its serialiser writes them); an answer already in
// that form (the service's own are) only needs the costs removed, so two megabytes are copied
// once instead of being parsed into a tree and written out again.
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The answer without `cost` in any element of its `items`, when `body` is a canonical JSON
// object whose `items` is an array of objects; nullopt for anything else, which is left to a
// full parse to judge.
std::optional<std::string> canonical_without_item_costs(std::string_view body);

}  // namespace velmora
