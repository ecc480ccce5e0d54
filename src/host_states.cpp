/*
 * Creates the shared states that command handlers use. It fills the auth state first (API base,
 * HTTP client, credential store, session lock), then stores the platform seams and creates the
 * updater from the finished auth state.
 */
#include "host_states.h"

#include "build_config.h"
#include "curl_http_client.h"
#include "platform/credential_store.h"
#include "platform/session_lock.h"
#include "program_updater.h"

namespace velmora {

Result<std::unique_ptr<HostStates>, std::string> create_host_states(Platform platform) {
    auto states = std::make_unique<HostStates>();
    states->auth.api_base = VM_TRY(checked_active_api_base());

    HttpClientOptions http;
    http.user_agent = desktop_user_agent();
    // The development authority vouches for the loopback service only, never for the
    // maker's origins.
    if (!build::kDevCaPem.empty()) {
        http.extra_ca_pem = std::string(build::kDevCaPem);
        // Only API bases whose environment is "preview" are listed as origins for the extra CA.
        for (std::string_view base : api_bases())
            if (api_environment_of(base) == "preview") http.extra_ca_origins.emplace_back(base);
    }
    states->auth.http = VM_TRY(CurlHttpClient::create(std::move(http)));
    states->auth.credentials = make_secret_service_store();
    states->auth.session_lock = SessionLock::create();

    states->platform = std::move(platform);
    // The updater is made last because it takes the auth state, which must already have its HTTP
    // client and credentials.
    states->updates.updater = updates::make_program_updater(states->auth);
    return states;
}

}  // namespace velmora
