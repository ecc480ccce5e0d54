#pragma once
// AuthState: the active API base, the shared HTTP client and the session. Created once at
// start-up and shared by every command handler.
#include <memory>
#include <string>

#include "api_env.h"
#include "http_client.h"

namespace velmora {

struct AuthState {
    std::string api_base;
    std::shared_ptr<HttpClient> http;
    // The session fields (credential store, lock, generation, tokens) join here.
};

}  // namespace velmora
