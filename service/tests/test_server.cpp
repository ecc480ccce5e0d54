/*
 * Builds the test fixture for the service. A TestServer runs the App in-process on a port the OS
 * picks, serving HTTPS with a certificate from a throw-away authority made once per process, and
 * hands out clients that trust only that authority. Storage is SQLite in the data folder unless
 * VELMORA_TEST_PG points at a PostgreSQL cluster. In that case each data folder gets its own
 * database, recorded in a marker file so a later server over the same folder finds it again, and
 * dropped when the process exits. The request helpers turn each reply into a status plus a parsed
 * JSON body.
 */
#include "tests/test_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

#include "storage/db.h"

namespace velmora::service::testing {

std::string make_temp_dir() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "velmora-service-test.XXXXXX").string();
    // mkdtemp overwrites the trailing X's inside the string's own buffer, so the returned path is
    // the folder it created; without a folder no test can run, hence the abort.
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

namespace {
// VELMORA_TEST_PG holds the URL, or names the file a cluster started by scripts/pg-cluster left
// it in (ctest learns the port only once the cluster is up).
const char* admin_url() {
    // The lambda runs once per process, so the file named by the variable is read only the first
    // time.
    static const std::string url = [] {
        const char* v = std::getenv("VELMORA_TEST_PG");
        std::string u = v ? v : "";
        // rfind with position 0 only tests for the prefix, so any value not starting with
        // "postgres" is treated as a path to a file holding the URL.
        if (!u.empty() && u.rfind("postgres", 0) != 0) {
            std::ifstream in(u);
            u.clear();
            std::getline(in, u);
            if (u.empty()) {
                ADD_FAILURE() << "VELMORA_TEST_PG names " << v << ", which holds no URL";
                std::abort();
            }
        }
        return u;
    }();
    // An empty URL, meaning the variable is unset, yields nullptr, and every caller takes that as
    // "use SQLite".
    return url.empty() ? nullptr : url.c_str();
}

// The admin URL with its database name swapped for `name`.
std::string url_with_database(const std::string& admin, const std::string& name) {
    const size_t query = admin.find('?');
    const std::string base = admin.substr(0, query);
    const size_t slash = base.rfind('/');
    const std::string rest = query == std::string::npos ? "" : admin.substr(query);
    return (slash > base.find("//") + 1 ? base.substr(0, slash) : base) + "/" + name + rest;
}

// Databases this process made; dropped when it ends, so a long run leaves the cluster empty.
struct MadeDatabases {
    std::mutex mu;
    std::vector<std::string> names;
    // Runs at static teardown. It opens a fresh admin connection and force-drops every recorded
    // database, so sessions still attached to one do not block the drop.
    ~MadeDatabases() {
        if (names.empty() || !admin_url()) return;
        auto admin = Connection::open(admin_url());
        if (!admin) return;
        for (const auto& name : names)
            (void)(*admin)->exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    }
};
MadeDatabases& made_databases() {
    static MadeDatabases made;
    return made;
}
}  // namespace

bool testing_postgres() {
    return admin_url() != nullptr;
}

std::string options_database_for(const std::string& data_dir) {
    if (!admin_url()) return {};
    const std::string marker = data_dir + "/test-database-name";
    std::string name;
    // A name left by an earlier server over the same folder is reused, so a restarted service sees
    // the tables it wrote before.
    if (std::ifstream in(marker); in) std::getline(in, name);
    if (name.empty()) {
        std::random_device rd;
        // Random bits plus the process id keep names apart across parallel test processes sharing
        // one cluster.
        name = "velmora_t_" + std::to_string(rd()) + "_" + std::to_string(::getpid());
        auto admin = Connection::open(admin_url());
        if (!admin) {
            ADD_FAILURE() << "PostgreSQL: " << admin.error().message;
            std::abort();
        }
        if (auto made = (*admin)->exec("CREATE DATABASE " + name); !made) {
            ADD_FAILURE() << "PostgreSQL: " << made.error().message;
            std::abort();
        }
        {
            // Tests may create servers from several threads, so the list is guarded.
            std::lock_guard lk(made_databases().mu);
            made_databases().names.push_back(name);
        }
        // The marker is written only after CREATE DATABASE succeeded, so it never names a database
        // that does not exist.
        std::ofstream(marker) << name << "\n";
    }
    return url_with_database(admin_url(), name);
}

std::string database_for(const std::string& data_dir) {
    // Under SQLite the service stores its tables in a file inside the data folder; otherwise this
    // returns the per-folder PostgreSQL URL.
    return admin_url() ? options_database_for(data_dir) : data_dir + "/velmora.db";
}

const TestCerts& test_certs() {
    static const TestCerts certs = [] {
        TestCerts c;
        c.dir = make_temp_dir();
        c.ca = c.dir + "/ca.pem";
        c.cert = c.dir + "/server.pem";
        c.key = c.dir + "/server.key";
        const std::string d = c.dir;
        const std::string script =
            "cd '" + d +
            "' && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj '/CN=Velmora Test Authority' -addext basicConstraints=critical,CA:TRUE "
            "-addext keyUsage=critical,keyCertSign -keyout ca.key -out ca.pem 2>/dev/null && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "
            "/CN=127.0.0.1 "
            "-keyout server.key -out server.csr 2>/dev/null && "
            "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > ext && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
            "-extfile ext -out server.pem 2>/dev/null";
        // Any failing step stops the && chain with a non-zero status; without certificates the
        // server cannot start, so the process aborts.
        if (std::system(script.c_str()) != 0) std::abort();
        return c;
    }();
    return certs;
}

TestServer::TestServer(std::string data_dir, bool fixed_code) : data_dir_(std::move(data_dir)) {
    ::signal(SIGPIPE, SIG_IGN);  // as main() does: a vanished client is an error, not a signal
    if (data_dir_.empty()) {
        data_dir_ = make_temp_dir();
        owns_dir_ = true;
    }
    Options o;
    o.data_dir = data_dir_;
    o.database = options_database_for(data_dir_);
    // Port 0 lets the OS pick a free port; bind reports which one was chosen.
    o.port = 0;
    // With the fixed code, sign_in can verify using kOtp without reading the SMS outbox.
    if (fixed_code) o.fixed_otp = kOtp;
    o.cert_file = test_certs().cert;
    o.key_file = test_certs().key;
    auto app = App::create(o);
    if (!app) {
        ADD_FAILURE() << app.error();
        std::abort();
    }
    app_ = std::move(*app);
    // Binding happens before the thread starts, so port_ is known and connections are accepted as
    // soon as the constructor returns.
    auto port = app_->bind();
    if (!port) std::abort();
    port_ = *port;
    thread_ = std::thread([this] { app_->run(); });
}

TestServer::~TestServer() {
    // Stop first so run returns and the join cannot hang. The App is destroyed before the folder
    // is removed, because it may still have files in it open.
    app_->stop();
    thread_.join();
    app_.reset();
    if (owns_dir_) std::filesystem::remove_all(data_dir_);
}

std::unique_ptr<httplib::SSLClient> TestServer::client() {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
    c->set_ca_cert_path(test_certs().ca.c_str());
    c->enable_server_certificate_verification(true);
    // Read timeout in seconds, so a hung handler fails the test instead of blocking it.
    c->set_read_timeout(10);
    return c;
}

namespace {
Answer answer_of(const httplib::Result& r) {
    // Status 0 marks a transport failure with no HTTP reply at all.
    if (!r) return Answer{0, nullptr};
    Answer a{r->status, nullptr};
    // With exceptions turned off, a body that is not JSON becomes a discarded value instead of
    // throwing; an empty body stays null.
    if (!r->body.empty()) a.body = nlohmann::json::parse(r->body, nullptr, false);
    return a;
}
httplib::Headers auth_headers(const std::string& token) {
    httplib::Headers h{{"Accept", "application/json"}};
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    return h;
}
}  // namespace

Answer TestServer::get(const std::string& path, const std::string& token) {
    return answer_of(client()->Get(path, auth_headers(token)));
}

Answer TestServer::send(const std::string& method, const std::string& path,
                        const std::string& raw_body, const std::string& token) {
    auto c = client();
    const auto h = auth_headers(token);
    const char* type = "application/json";
    if (method == "POST") return answer_of(c->Post(path, h, raw_body, type));
    if (method == "PATCH") return answer_of(c->Patch(path, h, raw_body, type));
    if (method == "PUT") return answer_of(c->Put(path, h, raw_body, type));
    // Any method other than POST, PATCH or PUT is sent as DELETE.
    return answer_of(c->Delete(path, h, raw_body, type));
}

Answer TestServer::sign_in(const std::string& phone) {
    const auto req =
        send("POST", "/api/auth/desktop/otp/request", nlohmann::json{{"phone", phone}});
    // A failed code request is returned as is, so the caller sees why verification never ran.
    if (req.status != 200) return req;
    return send("POST", "/api/auth/desktop/otp/verify",
                nlohmann::json{{"code", kOtp}, {"phone", phone}});
}

std::string TestServer::token_for(const std::string& phone) {
    const auto a = sign_in(phone);
    EXPECT_EQ(a.status, 200) << a.body;
    // On failure the test is marked failed but keeps going with an empty token, so later requests
    // are sent unauthenticated.
    return a.status == 200 ? a.body["accessToken"].get<std::string>() : std::string();
}

}  // namespace velmora::service::testing
