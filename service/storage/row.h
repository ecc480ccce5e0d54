#pragma once
// A result row read by column name. Positions drift the moment a select list gains a column;
// names do not. The name table is built once per prepared statement, before its first step, and
// a name the statement does not have (or has twice) is a programming fault that fails loudly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "storage/db.h"

namespace velmora::service {

class Row {
  public:
    // Reads whatever row `st` currently stands on; build it once, then step the statement.
    explicit Row(const Statement& st);

    // Throws std::logic_error naming the column when the statement has no such column or has it
    // twice (give joined columns an alias).
    int index(std::string_view name) const;

    bool is_null(std::string_view name) const { return st_->is_null(index(name)); }
    std::int64_t int64(std::string_view name) const { return st_->int64(index(name)); }
    bool flag(std::string_view name) const { return int64(name) != 0; }
    std::string text(std::string_view name) const { return st_->text(index(name)); }
    std::optional<std::string> opt_text(std::string_view name) const {
        return st_->opt_text(index(name));
    }
    std::optional<std::int64_t> opt_int64(std::string_view name) const;
    nlohmann::json json_text(std::string_view name) const { return st_->json_text(index(name)); }
    nlohmann::json json_int(std::string_view name) const { return st_->json_int(index(name)); }
    nlohmann::json json_bool(std::string_view name) const { return st_->json_bool(index(name)); }

  private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    static constexpr int kAmbiguous = -1;
    const Statement* st_;
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> columns_;
};

}  // namespace velmora::service
