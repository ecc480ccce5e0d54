#pragma once
// The host's shared states and platform seams, built in one place for every front end (the
// desktop program, tools/hostcall, tests), so that all of them run the same start-up checks.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "auth_state.h"
#include "curl_http_client.h"
#include "file_state.h"
#include "host_context.h"
#include "platform/platform.h"
#include "result.h"
#include "update_state.h"

namespace velmora {

struct HostOptions {
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<LinkOpener> links;
    // Keeps the refresh token in process memory instead of the Secret Service (headless runs).
    bool memory_credential_store = false;
    // Where the session lock lives; by default the per-login-session runtime folder.
    std::optional<std::filesystem::path> session_lock_file;
    // Sends through this instead of building the libcurl client (tests aim it at a loopback
    // server). The base check still runs.
    std::shared_ptr<HttpClient> http;
    // Made once the session state exists; without it this host cannot update itself.
    std::function<std::shared_ptr<Updater>(AuthState&)> make_updater;
};

// What the shared client trusts in this build: the system store, plus the development
// authority for the preview pair of the local profile.
HttpClientOptions build_http_client_options();

class Host {
  public:
    // Fails with the start-up message of the first check that failed: "the selected origin is
    // allow-listed" or "Velmora HTTP client could not be built".
    static Result<std::unique_ptr<Host>, std::string> create(HostOptions options);

    HostContext& context() { return context_; }
    AuthState& auth() { return auth_; }
    FileState& files() { return files_; }
    UpdateState& updates() { return updates_; }
    Platform& platform() { return platform_; }

  private:
    Host() = default;

    AuthState auth_;
    FileState files_;
    UpdateState updates_;
    Platform platform_;
    HostContext context_{auth_, files_, updates_, platform_};
};

}  // namespace velmora
