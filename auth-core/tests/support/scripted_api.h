#pragma once
// A Workshop API stand-in whose every answer the test decides, on the HTTPS test server, and a
// host wired to it with the real client, an in-memory credential store and a private lock.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "auth_state.h"
#include "command.h"
#include "file_state.h"
#include "https_test_server.h"
#include "platform/platform.h"
#include "update_state.h"

namespace velmora::testing {

struct Reply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
};

struct Seen {
    std::string method;
    std::string path;  // with the query string
    std::string body;
    std::string authorization;
    std::string accept;
    std::string user_agent;
};

class ScriptedApi {
  public:
    using Script = std::function<Reply(const httplib::Request&)>;

    ScriptedApi();
    // Routes are matched by method and path (without the query). Unscripted routes answer 404.
    void on(const std::string& method, const std::string& path, Script script);
    void reply(const std::string& method, const std::string& path, Reply reply);
    int hits(const std::string& method, const std::string& path) const;
    std::vector<Seen> seen() const;
    const HttpsTestServer& server() const { return server_; }

  private:
    void serve(const httplib::Request& request, httplib::Response& response);

    HttpsTestServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    std::map<std::string, int> hits_;
    std::vector<Seen> seen_;
};

// The session endpoints of a well-behaved service: the code 123456 signs in, each refresh
// rotates the refresh token ("rt-1", "rt-2", …) and issues a new access token ("at-1", …),
// an unknown refresh token is answered 401.
class SessionService {
  public:
    explicit SessionService(ScriptedApi& api, std::int64_t expires_in = 900);
    std::string current_refresh() const;
    int refreshes() const { return refreshes_.load(); }
    // An access token the API routes should accept.
    bool access_valid(const std::string& authorization) const;
    void revoke_access();  // every issued access token turns invalid

  private:
    Reply issue();

    mutable std::mutex mutex_;
    std::int64_t expires_in_;
    int serial_ = 0;
    std::string refresh_;
    std::string access_;
    std::atomic<int> refreshes_{0};
};

// The base the host under test believes it talks to.
std::string test_base();

struct TestHost {
    explicit TestHost(std::shared_ptr<HttpClient> http,
                      std::shared_ptr<CredentialStore> store = nullptr);
    explicit TestHost(const ScriptedApi& api, std::shared_ptr<CredentialStore> store = nullptr);
    ~TestHost();

    CommandOutcome call(std::string_view name, const Json& args = Json::object());
    std::string target() const;

    std::filesystem::path lock_dir;
    std::shared_ptr<MemoryCredentialStore> memory;  // when no other store was given
    AuthState auth;
    FileState files;
    UpdateState updates;
    Platform platform;
    HostContext ctx{auth, files, updates, platform};
};

}  // namespace velmora::testing
