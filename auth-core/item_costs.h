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

// The stock search answer without any item's purchase cost, written canonically; nullopt
// unless it is a JSON object whose `items` is an array of objects.
std::optional<std::string> without_item_costs(std::string_view body);

// The same answer when `body` is already canonical; nullopt for anything else, which is left to
// the full parse below to judge.
std::optional<std::string> canonical_without_item_costs(std::string_view body);
std::optional<std::string> without_item_costs_by_parse(std::string_view body);

}  // namespace velmora
