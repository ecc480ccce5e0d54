/*
 * Builds, once, a table from each result column name of a statement to its position; named reads
 * then go through it to positional reads on the statement, which the row only points to.
 */
#include "storage/row.h"

#include <stdexcept>

namespace velmora::service {

Row::Row(const Statement& st) : st_(&st) {
    const int count = st.column_count();
    columns_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto [it, fresh] = columns_.emplace(st.column_name(i), i);
        // A repeated name keeps the -1 marker, so index() rejects it.
        if (!fresh) it->second = kAmbiguous;
    }
}

int Row::index(std::string_view name) const {
    const auto it = columns_.find(name);
    if (it == columns_.end())
        throw std::logic_error("statement has no column named \"" + std::string(name) + "\"");
    if (it->second == kAmbiguous)
        throw std::logic_error("statement has more than one column named \"" + std::string(name) +
                               "\"");
    return it->second;
}

std::optional<std::int64_t> Row::opt_int64(std::string_view name) const {
    const int i = index(name);
    if (st_->is_null(i)) return std::nullopt;
    return st_->int64(i);
}

}  // namespace velmora::service
