#pragma once
// An in-process service on an ephemeral port with its own data folder and a throw-away
// certificate authority, and an HTTPS client that trusts only that authority.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "http/app.h"

namespace velmora::service::testing {

constexpr const char* kOtp = "123456";
constexpr const char* kOwnerPhone = "+905320001101";
constexpr const char* kMechanicPhone = "+905320001102";
constexpr const char* kShoplessPhone = "+905320001103";
constexpr const char* kSecondOwnerPhone = "+905320002201";

struct TestCerts {
    std::string dir, ca, cert, key;
};
// Made once per test process with the openssl tool.
const TestCerts& test_certs();
std::string make_temp_dir();

// The engine comes from VELMORA_TEST_PG (a postgresql:// URL of a throwaway cluster's admin
// database); unset, SQLite. Each data folder gets a database of its own on PostgreSQL, made on
// first use and dropped when the test process ends.
bool testing_postgres();
// Where the service over `data_dir` keeps its tables: the SQLite file or the PostgreSQL URL.
std::string database_for(const std::string& data_dir);
// What Options::database takes for that folder: empty on SQLite.
std::string options_database_for(const std::string& data_dir);

struct Answer {
    int status = 0;
    nlohmann::json body;
};

class TestServer {
  public:
    // data_dir empty: a new temporary folder, removed at the end. Without a fixed code the
    // service makes random ones, read back from its SMS outbox.
    explicit TestServer(std::string data_dir = {}, bool fixed_code = true);
    ~TestServer();

    int port() const { return port_; }
    const std::string& data_dir() const { return data_dir_; }

    Answer get(const std::string& path, const std::string& token = {});
    Answer send(const std::string& method, const std::string& path, const std::string& raw_body,
                const std::string& token = {});
    Answer send(const std::string& method, const std::string& path, const nlohmann::json& body,
                const std::string& token = {}) {
        return send(method, path, body.dump(), token);
    }
    // Requests a code and verifies it; the answer of verify.
    Answer sign_in(const std::string& phone);
    std::string token_for(const std::string& phone);

  private:
    std::unique_ptr<httplib::SSLClient> client();
    std::string data_dir_;
    bool owns_dir_ = false;
    std::unique_ptr<App> app_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace velmora::service::testing
