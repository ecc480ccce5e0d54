/*
 * Builds the options for the shared HTTP client and assembles a Host. create resolves the checked
 * API base first. It then fills the auth state with either an injected client or a libcurl one,
 * either a memory or a Secret Service credential store, and a session lock. Next it hands over the
 * dialog and link seams, and it makes the optional updater only once the auth state is complete.
 */
#include "host.h"

#include "api_env.h"
#include "build_config.h"
#include "platform/credential_store.h"
#include "platform/session_lock.h"

namespace velmora {

HttpClientOptions build_http_client_options() {
    HttpClientOptions options;
    options.user_agent = desktop_user_agent();
    // The development authority vouches for the loopback service only, never for the maker's
    // origins; production builds carry no such authority at all.
    if (!build::kDevCaPem.empty()) {
        options.extra_ca_pem = std::string(build::kDevCaPem);
        for (std::string_view base : api_bases())
            if (api_environment_of(base) == "preview") options.extra_ca_origins.emplace_back(base);
    }
    return options;
}

Result<std::unique_ptr<Host>, std::string> Host::create(HostOptions options) {
    // Uses new rather than std::make_unique because the constructor is private and only create can
    // reach it.
    std::unique_ptr<Host> host(new Host());
    AuthState& auth = host->auth_;
    auth.api_base = VM_TRY(checked_active_api_base());
    if (options.http) {
        auth.http = std::move(options.http);
    } else {
        auth.http = VM_TRY(CurlHttpClient::create(build_http_client_options()));
    }
    if (options.memory_credential_store) {
        auth.credentials = std::make_shared<MemoryCredentialStore>();
    } else {
        auth.credentials = make_secret_service_store();
    }
    auth.session_lock = options.session_lock_file ? SessionLock::create(*options.session_lock_file)
                                                  : SessionLock::create();
    host->platform_.dialogs = std::move(options.dialogs);
    host->platform_.links = std::move(options.links);
    // This runs last so that the factory receives an auth state whose base, client, credentials
    // and session lock are already set.
    if (options.make_updater) host->updates_.updater = options.make_updater(auth);
    return host;
}

}  // namespace velmora
