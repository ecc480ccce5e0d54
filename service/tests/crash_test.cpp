// The real binary, killed with SIGKILL in the middle of writes, must come back with an intact
// database that still holds every write it acknowledged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

// Runs the service binary as a child process. The constructor blocks until the child logs its
// port, and a background thread then drains the child's output into log_. Destruction kills the
// child before joining that thread.
class ServiceProcess {
  public:
    explicit ServiceProcess(const std::string& data_dir) {
        const auto& certs = test_certs();  // made here: the child must present the parent's
        // The pipe carries the child's stdout to the parent.
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        // In the child, stdout is pointed at the pipe before exec. If exec fails, the child exits
        // with 127 and the parent never finds a port.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(VELMORA_SERVICE_BINARY, "velmora-service", "--data-dir", data_dir.c_str(),
                    "--listen", "127.0.0.1:0", "--fixed-otp", kOtp, "--cert", certs.cert.c_str(),
                    "--key", certs.key.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = ::fdopen(fds[0], "r");
        char line[512];
        // If the child exits before logging its port, fgets returns null and port_ stays 0, which
        // the tests catch with ASSERT_GT.
        while (std::fgets(line, sizeof line, out_)) {
            const std::string s = line;
            const auto at = s.find("listening on https://127.0.0.1:");
            if (at != std::string::npos) {
                // 31 is the length of the searched text, so the substring starts at the port
                // digits; stoi stops at the first non-digit.
                port_ = std::stoi(s.substr(at + 31));
                break;
            }
        }
        // The service logs every request; its pipe must keep draining or it would stall.
        drain_ = std::thread([this] {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, out_)) > 0) log_.append(buf, n);
        });
    }
    // Killing first makes the drain thread reach EOF, so join returns.
    ~ServiceProcess() {
        kill_hard();
        if (drain_.joinable()) drain_.join();
        std::fclose(out_);
    }
    // Sets pid_ to -1 after reaping, so later calls do nothing.
    void kill_hard() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int port() const { return port_; }
    // Everything the process printed; complete once it has been killed.
    const std::string& log() {
        kill_hard();
        drain_.join();
        drain_ = std::thread();
        return log_;
    }

    // Short timeouts make requests to a killed process fail within seconds instead of hanging.
    std::unique_ptr<httplib::SSLClient> client() const {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
        c->set_ca_cert_path(test_certs().ca.c_str());
        c->enable_server_certificate_verification(true);
        c->set_connection_timeout(2);
        c->set_read_timeout(2);
        return c;
    }
    // Sends PATCH or POST. A transport failure returns a default Answer, whose status 0 the
    // writers treat as the process having gone. The body is parsed without throwing, and an empty
    // body becomes null.
    Answer post(const std::string& method, const std::string& path, const json& body,
                const std::string& token = {}) const {
        auto c = client();
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        auto r = method == "PATCH" ? c->Patch(path, h, body.dump(), "application/json")
                                   : c->Post(path, h, body.dump(), "application/json");
        if (!r) return {};
        return {r->status, json::parse(r->body.empty() ? "null" : r->body, nullptr, false)};
    }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    FILE* out_ = nullptr;
    std::string log_;
    std::thread drain_;
};

// Requests an OTP, then verifies with the fixed code the child was started with, and returns the
// session body.
json sign_in(const ServiceProcess& p) {
    p.post("POST", "/api/auth/desktop/otp/request", json{{"phone", kOwnerPhone}});
    return p
        .post("POST", "/api/auth/desktop/otp/verify", json{{"code", kOtp}, {"phone", kOwnerPhone}})
        .body;
}

TEST(Durability, KilledMidWriteRestartsIntactWithEveryAcknowledgedWrite) {
    if (testing_postgres())
        GTEST_SKIP() << "checks the SQLite file's own integrity; PostgreSQL keeps its own";
    // Clients still writing to the killed process must get an error, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string dir = make_temp_dir();
    // The last n whose PATCH returned 200; -1 until one does.
    int acked_name = -1;
    std::string acked_refresh;
    {
        ServiceProcess first(dir);
        ASSERT_GT(first.port(), 0);
        const auto session = sign_in(first);
        ASSERT_TRUE(session.contains("accessToken")) << session;
        const std::string token = session["accessToken"];
        acked_refresh = session["refreshToken"];

        std::atomic<bool> stop{false};
        // Stops on status 0, which means the connection failed because the process was killed.
        std::thread settings_writer([&] {
            for (int n = 0; !stop; ++n) {
                const auto a = first.post("PATCH", "/api/shop/settings",
                                          json{{"name", "Servis " + std::to_string(n)}}, token);
                if (a.status == 200)
                    acked_name = n;
                else if (a.status == 0)
                    break;
            }
        });
        // Rotates the refresh token and keeps only the newest acknowledged one.
        std::thread refresher([&] {
            while (!stop) {
                const auto a = first.post("POST", "/api/auth/desktop/refresh",
                                          json{{"refreshToken", acked_refresh}});
                if (a.status == 200)
                    acked_refresh = a.body["refreshToken"];
                else
                    break;
            }
        });
        std::thread reader([&] {
            while (!stop) {
                auto r = first.client()->Get("/api/service-records?limit=100",
                                             {{"Authorization", "Bearer " + token}});
                if (!r) break;
            }
        });
        // After 800 ms of concurrent load the process is killed while requests are still in
        // flight. stop is set afterwards, so the threads also exit on their failed requests.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        first.kill_hard();
        stop = true;
        settings_writer.join();
        refresher.join();
        reader.join();
        // One line per request, and never a credential in it.
        const std::string& log = first.log();
        EXPECT_NE(log.find("PATCH /api/shop/settings 200"), std::string::npos);
        EXPECT_EQ(log.find(token), std::string::npos);
        EXPECT_EQ(log.find(session["refreshToken"].get<std::string>()), std::string::npos);
        EXPECT_EQ(log.find(acked_refresh), std::string::npos);
        // This text appears only in request bodies, so its absence shows bodies are not logged.
        EXPECT_EQ(log.find("Servis 1"), std::string::npos) << "no request body";
    }
    // Above 0 means at least two writes were acknowledged before the kill.
    ASSERT_GT(acked_name, 0) << "writes must have been under way when the process died";

    // The file is opened directly once no process holds it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/velmora.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // integrity_check returns a single "ok" row only when the file is intact.
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    // foreign_key_check returns no rows when every reference resolves.
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA foreign_key_check", -1, &st, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << "no dangling references";
    sqlite3_finalize(st);
    sqlite3_close(db);

    // Same data directory, so the second process must open what the first left behind.
    ServiceProcess second(dir);
    ASSERT_GT(second.port(), 0) << "the service starts again on the same data";
    const auto session = sign_in(second);
    ASSERT_TRUE(session.contains("accessToken"));
    auto c = second.client();
    auto r = c->Get("/api/shop/settings",
                    {{"Authorization", "Bearer " + session["accessToken"].get<std::string>()}});
    ASSERT_TRUE(r);
    const std::string name = json::parse(r->body)["name"];
    ASSERT_EQ(name.rfind("Servis ", 0), 0u) << name;
    // GE because a write committed just before the kill may not have had its answer received.
    EXPECT_GE(std::stoi(name.substr(7)), acked_name) << "an acknowledged write was lost";
    // The last refresh token handed out still works (or, if a later rotation was committed but
    // its answer lost in the kill, works once more by the grace rule).
    EXPECT_EQ(
        second.post("POST", "/api/auth/desktop/refresh", json{{"refreshToken", acked_refresh}})
            .status,
        200);
    auto customers =
        c->Get("/api/customers",
               {{"Authorization", "Bearer " + session["accessToken"].get<std::string>()}});
    ASSERT_TRUE(customers);
    // Eight customers come from the first start's seed, and a restart must not add them again.
    EXPECT_EQ(json::parse(customers->body).size(), 8u) << "the seed is not applied a second time";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::service::testing
