/*
 * Fakes the two outside seams the file commands use, HTTP and file dialogs, and wires them into a
 * HostContext through Host. A test writes bytes into dir with file(), points the next open dialog
 * at that path with choose(), then runs a command by name with call(), which goes through
 * dispatch. ScriptedHttp records each request before asking its reply function for an answer, and
 * ScriptedDialogs records each request before asking on_open or on_save.
 */
#pragma once
// A host context for the file commands: a scripted service behind the HTTP seam, scripted
// dialogs, a signed-in session with a cached access token, and a scratch folder.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "auth_state.h"
#include "command.h"
#include "file_state.h"
#include "platform/platform.h"
#include "update_state.h"

namespace velmora::testing {

struct Sent {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::seconds timeout;

    // Returns the first header whose name matches exactly, case included, or an empty string when
    // none does.
    std::string header(std::string_view name) const {
        for (const auto& [k, v] : headers)
            if (k == name) return v;
        return {};
    }
};

inline HttpResponse answer(long status, std::string body,
                           std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

class ScriptedHttp final : public HttpClient {
  public:
    using Reply = std::function<Result<HttpResponse, TransportFailure>(const Sent&)>;
    // With no script, a send gets an empty 500 response.
    Reply reply = [](const Sent&) -> Result<HttpResponse, TransportFailure> {
        return answer(500, "");
    };

    Result<HttpResponse, TransportFailure> send(const HttpRequest& r) override {
        Sent s{r.method, r.url, r.headers, std::string(r.body), r.timeout};
        // A streamed body is read back in chunks of at most 4096 bytes, each starting where the
        // copy so far ends, until it is as long as the stream reports. It replaces any inline
        // body.
        if (r.streamed_body) {
            s.body.clear();
            while (s.body.size() < r.streamed_body->size())
                s.body.append(r.streamed_body->bytes_from(s.body.size(), 4096));
        }
        {
            // The record is stored before reply runs, so a reply that blocks still leaves the
            // request visible to sent() on other threads.
            std::lock_guard lock(mutex_);
            sent_.push_back(s);
        }
        auto out = reply(s);
        // A body over max_response_bytes is cut to one byte more than the limit and flagged. For
        // example, a limit of 100 leaves 101 bytes, so an overflow differs from a body of exactly
        // the limit.
        if (out.ok() && out->body.size() > r.max_response_bytes) {
            out->body.resize(r.max_response_bytes + 1);
            out->body_over_limit = true;
        }
        return out;
    }
    // Returns a copy taken under the lock, since sends can run on other threads.
    std::vector<Sent> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

  private:
    std::mutex mutex_;
    std::vector<Sent> sent_;
};

class ScriptedDialogs final : public Dialogs {
  public:
    std::function<std::optional<std::vector<std::filesystem::path>>(const OpenDialogRequest&)>
        on_open = [](const OpenDialogRequest&) { return std::nullopt; };
    std::function<std::optional<std::filesystem::path>(const SaveDialogRequest&)> on_save =
        [](const SaveDialogRequest&) { return std::nullopt; };
    std::atomic<int> opens{0}, saves{0};
    OpenDialogRequest last_open;
    SaveDialogRequest last_save;

    std::optional<std::vector<std::filesystem::path>> open(const OpenDialogRequest& r) override {
        ++opens;
        last_open = r;
        return on_open(r);
    }
    std::optional<std::filesystem::path> save(const SaveDialogRequest& r) override {
        ++saves;
        last_save = r;
        return on_save(r);
    }
};

struct Host {
    std::shared_ptr<ScriptedHttp> http = std::make_shared<ScriptedHttp>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    AuthState auth;
    FileState files;
    UpdateState updates;
    Platform platform;
    HostContext ctx{auth, files, updates, platform};
    std::filesystem::path dir;

    Host() {
        // The process id and a shared counter give each Host its own folder, both across parallel
        // test processes and within one process. The destructor removes it.
        static std::atomic<int> counter{0};
        dir = std::filesystem::temp_directory_path() /
              ("velmora-files-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir);
        auth.api_base = "https://localhost:8443";
        auth.http = http;
        // A known generation lets tests change it to mimic a session change. The access token is
        // valid for an hour, so commands need no refresh.
        auth.session_generation = 7;
        auth.access_token = AuthState::AccessToken{
            "access-1", std::chrono::steady_clock::now() + std::chrono::hours(1)};
        platform.dialogs = dialogs;
    }
    ~Host() { std::filesystem::remove_all(dir); }

    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        auto p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    void choose(std::filesystem::path p) {
        dialogs->on_open = [p](const OpenDialogRequest&) {
            return std::optional<std::vector<std::filesystem::path>>({p});
        };
    }
    void save_to(std::filesystem::path p) {
        dialogs->on_save = [p](const SaveDialogRequest&) { return std::optional(p); };
    }
    CommandOutcome call(std::string_view name, const Json& args) {
        return dispatch(name, args, ctx);
    }
};

inline std::string error_code(const CommandOutcome& r) {
    if (r.ok()) return "<ok>";
    if (!r.error().is_object()) return "layer: " + r.error().dump();
    // Prefers the error's code, then its kind, then "<?>". A success yields "<ok>", and a
    // non-object error is dumped after "layer: ".
    return r.error().value("code", r.error().value("kind", "<?>"));
}

}  // namespace velmora::testing
