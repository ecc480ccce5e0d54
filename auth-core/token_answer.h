#pragma once
// The server's token answer, and the object the UI gets from it. Kept apart from the flows so
// the rules that keep the refresh token out of the UI can be checked on their own.
#include <cstdint>
#include <string>
#include <string_view>

#include "json.h"
#include "result.h"
#include "session_error.h"

namespace velmora {

struct TokenAnswer {
    std::string refresh_token;
    std::string access_token;
    std::uint64_t expires_in = 0;
    Json ui;  // {accessToken, expiresIn, user?}
};

// Reads an answer body (already cut to its limit and decoded); any broken rule is BadAnswer.
// `previous_refresh` is the token the request used, if any: it is as secret as the new one.
Result<TokenAnswer, SessionError> read_token_answer(std::string_view body,
                                                    std::string_view previous_refresh = {});

}  // namespace velmora
