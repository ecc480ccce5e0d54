#pragma once
// The checks of a customer body, shared by create and edit.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "http/api_error.h"

namespace velmora::service {

struct CustomerFields {
    bool corporate = false;
    std::string name;  // the full name, or the institution's
    std::optional<std::string> phone;
    std::optional<std::string> tax_number;
    std::optional<std::string> note;
};

enum class FieldsFor { Create, Update };

// Each kind carries only its own name field: the other kind's fields mean a confused form. An
// edit always carries the note, and an empty one clears it.
ApiResult<CustomerFields> read_customer_fields(const nlohmann::json& body, FieldsFor use);

// Ten digits checked as a VKN, eleven as a TCKN, by their check digits.
bool valid_tax_number(const std::string& digits);

}  // namespace velmora::service
