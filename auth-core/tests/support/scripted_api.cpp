/*
 * ScriptedApi sends every path on five methods to one handler. That handler counts and records
 * each request and answers with the script stored under "METHOD path". SessionService scripts the
 * session endpoints on top of it and keeps its rotating token state under a mutex of its own.
 * TestHost wires AuthState to the test server through a rebased client, the given store or an
 * in-memory one, and a lock file in a fresh directory. Commands are then dispatched through a
 * HostContext that shares those members.
 */
#include "scripted_api.h"

#include <unistd.h>

#include <thread>

#include "api_env.h"
#include "credential.h"

namespace velmora::testing {
namespace {

std::string key(const std::string& method, const std::string& path) {
    // The key joins method and path with a space, for example "POST /api/auth/desktop/refresh".
    return method + " " + path;
}

std::filesystem::path fresh_lock_dir() {
    // The pid plus a process-wide counter keeps directories apart across concurrent test processes
    // and across several hosts in one process. Pid 4242 gives suffixes 4242-0, then 4242-1.
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("velmora-lock-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace

ScriptedApi::ScriptedApi() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
    // The ".*" pattern catches every path. Handlers are registered before start(), as the server
    // requires.
    server_.routes().Get(".*", handler);
    server_.routes().Post(".*", handler);
    server_.routes().Patch(".*", handler);
    server_.routes().Put(".*", handler);
    server_.routes().Delete(".*", handler);
    server_.start();
}

void ScriptedApi::on(const std::string& method, const std::string& path, Script script) {
    std::lock_guard lock(mutex_);
    // A later script for the same method and path replaces the earlier one.
    scripts_[key(method, path)] = std::move(script);
}

void ScriptedApi::reply(const std::string& method, const std::string& path, Reply reply) {
    on(method, path, [reply](const httplib::Request&) { return reply; });
}

int ScriptedApi::hits(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = hits_.find(key(method, path));
    return it == hits_.end() ? 0 : it->second;
}

std::vector<Seen> ScriptedApi::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void ScriptedApi::serve(const httplib::Request& request, httplib::Response& response) {
    Script script;
    {
        std::lock_guard lock(mutex_);
        // hits_ and scripts_ are keyed by the path without the query, while seen_ keeps the full
        // target with the query.
        std::string target = request.target;
        ++hits_[key(request.method, request.path)];
        seen_.push_back(
            Seen{request.method, target, request.body, request.get_header_value("Authorization"),
                 request.get_header_value("Accept"), request.get_header_value("User-Agent")});
        auto it = scripts_.find(key(request.method, request.path));
        if (it != scripts_.end()) script = it->second;
    }
    // The script was copied under the lock and runs after it is released. A slow script or a delay
    // therefore does not stall other requests or hits() and seen(), and a script may take
    // SessionService's mutex without nesting locks.
    Reply reply = script ? script(request) : Reply{404, R"({"code":"NOT_FOUND"})"};
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    response.status = reply.status;
    // An empty body sets no content, so replies such as 204 carry no body and no JSON content
    // type.
    if (!reply.body.empty()) response.set_content(reply.body, "application/json");
}

SessionService::SessionService(ScriptedApi& api, std::int64_t expires_in)
    : expires_in_(expires_in) {
    api.reply("POST", "/api/auth/desktop/otp/request", Reply{200, ""});
    api.on("POST", "/api/auth/desktop/otp/verify", [this](const httplib::Request& req) {
        // The body is parsed without throwing. Anything that is not an object, or carries a code
        // other than 123456, gets 400.
        auto body = CanonicalJson::parse(req.body, nullptr, false);
        if (!body.is_object() || body.value("code", "") != "123456")
            return Reply{400, R"({"code":"OTP_INVALID"})"};
        return issue();
    });
    api.on("POST", "/api/auth/desktop/refresh", [this](const httplib::Request& req) {
        // The count goes up before validation, so rejected refresh attempts are counted too.
        refreshes_.fetch_add(1);
        auto body = CanonicalJson::parse(req.body, nullptr, false);
        {
            std::lock_guard lock(mutex_);
            // The check runs under the lock, which is then released before issue(), because
            // issue() takes the same non-recursive mutex.
            if (!body.is_object() || refresh_.empty() || body.value("refreshToken", "") != refresh_)
                return Reply{401, R"({"code":"REFRESH_INVALID"})"};
        }
        return issue();
    });
    api.on("POST", "/api/auth/desktop/logout", [this](const httplib::Request&) {
        std::lock_guard lock(mutex_);
        // After logout, access_valid fails and any later refresh is answered 401, since refresh_
        // is empty.
        refresh_.clear();
        access_.clear();
        return Reply{204, ""};
    });
}

Reply SessionService::issue() {
    std::lock_guard lock(mutex_);
    ++serial_;
    // The first call gives refresh "rt-1-Zq8\"secret" and access "at-1". The quote means the token
    // changes when escaped into JSON.
    refresh_ = "rt-" + std::to_string(serial_) + "-Zq8\"secret";
    access_ = "at-" + std::to_string(serial_);
    CanonicalJson answer{{"refreshToken", refresh_},
                         {"accessToken", access_},
                         {"expiresIn", expires_in_},
                         {"user", {{"id", "u1"}, {"role", "OWNER"}}}};
    return Reply{200, answer.dump()};
}

std::string SessionService::current_refresh() const {
    std::lock_guard lock(mutex_);
    return refresh_;
}

bool SessionService::access_valid(const std::string& authorization) const {
    std::lock_guard lock(mutex_);
    // The match is exact: after the first issue only "Bearer at-1" passes, and an empty access_
    // never does.
    return !access_.empty() && authorization == "Bearer " + access_;
}

void SessionService::revoke_access() {
    std::lock_guard lock(mutex_);
    // "revoked" never equals an issued "at-N", so every bearer token fails while access_ stays
    // non-empty.
    access_ = "revoked";
}

std::string test_base() {
    // This is the second entry of api_bases().
    return std::string(api_bases()[1]);
}

// The members are declared as lock_dir, memory, auth, so auth's initializer can already use both.
// The in-memory store exists only when no store was passed.
TestHost::TestHost(std::shared_ptr<HttpClient> http, std::shared_ptr<CredentialStore> store)
    : lock_dir(fresh_lock_dir()),
      memory(store ? nullptr : std::make_shared<MemoryCredentialStore>()),
      auth{test_base(), std::move(http), store ? store : memory,
           SessionLock::create(lock_dir / "session.lock")} {}

TestHost::TestHost(const ScriptedApi& api, std::shared_ptr<CredentialStore> store)
    : TestHost(client_for(api.server(), test_base()), std::move(store)) {}

TestHost::~TestHost() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(lock_dir, ignored);
}

CommandOutcome TestHost::call(std::string_view name, const Json& args) {
    return dispatch(name, args, ctx);
}

std::string TestHost::target() const {
    // This unwraps credential_target for the host's own base, which is the name the credential
    // store files the refresh token under.
    return credential_target(auth.api_base).value();
}

}  // namespace velmora::testing
