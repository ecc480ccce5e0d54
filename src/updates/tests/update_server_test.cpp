// The updater against a real HTTPS server on loopback, trusted through a test authority.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "auth_state.h"
#include "command.h"
#include "file_state.h"
#include "install_tree.h"
#include "minisign.h"
#include "package_builder.h"
#include "package_unpack.h"
#include "platform/platform.h"
#include "release_manifest.h"
#include "release_updater.h"
#include "test_authority.h"
#include "update_commands.h"

namespace velmora::updates {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class UpdateServer {
  public:
    explicit UpdateServer(const testing::TestAuthority& authority)
        : server_(authority.server_cert.c_str(), authority.server_key.c_str()) {
        server_.Get(R"(/updates/(.*))",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        std::unique_lock lock(mutex_);
                        requests_.push_back(req.path);
                        arrived_.notify_all();
                        auto delay = delay_;
                        auto it = files_.find(req.path);
                        std::string body = it == files_.end() ? std::string() : it->second;
                        bool found = it != files_.end();
                        lock.unlock();
                        std::this_thread::sleep_for(delay);
                        if (!found) {
                            res.status = 404;
                            return;
                        }
                        res.set_content(body, "application/octet-stream");
                    });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~UpdateServer() {
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "https://localhost:" + std::to_string(port_) + path;
    }
    void put(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(body);
    }
    void slow_down(std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        delay_ = delay;
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void wait_for_request() {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return !requests_.empty(); });
    }

  private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<std::string, std::string> files_;
    std::vector<std::string> requests_;
    std::chrono::milliseconds delay_{0};
};

class RecordingInstaller final : public PackageInstaller {
  public:
    explicit RecordingInstaller(const std::atomic<int>& locks_held) : locks_held_(locks_held) {}
    Result<void, UpdateFailure> install(std::string_view package,
                                        std::string_view version) override {
        installed.emplace_back(std::string(version), std::string(package));
        lock_was_held = locks_held_.load() == 1;
        return {};
    }
    std::vector<std::pair<std::string, std::string>> installed;
    bool lock_was_held = false;

  private:
    const std::atomic<int>& locks_held_;
};

class UpdateAgainstServer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        authority_ = new testing::TestAuthority(testing::TestAuthority::make(
            fs::temp_directory_path() / ("velmora-update-ca-" + std::to_string(::getpid()))));
    }
    static void TearDownTestSuite() {
        fs::remove_all(authority_->dir);
        delete authority_;
    }

    void SetUp() override {
        ASSERT_FALSE(authority_->ca_pem.empty()) << "openssl could not make the test authority";
        server_ = std::make_unique<UpdateServer>(*authority_);
        installer_ = std::make_shared<RecordingInstaller>(locks_held_);
    }

    std::shared_ptr<ReleaseUpdater> updater(std::string endpoint = "", std::string ca = "-",
                                            bool lock_available = true) {
        if (endpoint.empty()) endpoint = server_->url("/updates/latest.json");
        if (ca == "-") ca = authority_->ca_pem;
        SessionLockTaker take = [this, lock_available]() -> std::shared_ptr<void> {
            if (!lock_available) return nullptr;
            ++locks_held_;
            return std::shared_ptr<void>(new int(0), [this](void* p) {
                --locks_held_;
                delete static_cast<int*>(p);
            });
        };
        return ReleaseUpdater::create(
            {endpoint, minisign::public_key_text(key_.public_key), "0.3.0"},
            make_curl_fetcher({ca}), installer_, take);
    }

    // The signature a release is published with: the package signed by `signer` (the trusted
    // key by default), vouching for `version` on `target`.
    std::string signature_for(const std::string& package, const std::string& version,
                              const std::string& target = "linux-x86_64",
                              const minisign::SecretKey* signer = nullptr) {
        return minisign::sign(bytes(package), signer ? *signer : key_.secret_key,
                              *release_comment(1, "velmora.tar.gz", version, target));
    }

    // Publishes a release whose package is signed by `signer` (the trusted key by default).
    void publish(const std::string& version, std::string package_url = "",
                 const minisign::SecretKey* signer = nullptr,
                 std::function<std::string(std::string)> tamper_signature = {}) {
        package_ = testing::build_package(testing::program_tree(version));
        std::string sig = signature_for(package_, version, "linux-x86_64", signer);
        if (tamper_signature) sig = tamper_signature(sig);
        if (package_url.empty())
            package_url = server_->url("/updates/velmora-" + version + ".tar.gz");
        server_->put("/updates/velmora-" + version + ".tar.gz", package_);
        publish_manifest(version, package_url, sig);
    }

    void publish_manifest(const std::string& version, const std::string& package_url,
                          const std::string& sig) {
        server_->put("/updates/latest.json", manifest_text(version, "", "2026-12-01T00:00:00Z",
                                                           "linux-x86_64", package_url, sig));
    }

    size_t package_requests() {
        size_t n = 0;
        for (auto& p : server_->requests()) n += p.ends_with(".tar.gz");
        return n;
    }

    static testing::TestAuthority* authority_;
    std::unique_ptr<UpdateServer> server_;
    minisign::KeyPair key_ = minisign::generate_key_pair();
    std::atomic<int> locks_held_{0};
    std::shared_ptr<RecordingInstaller> installer_;
    std::string package_;
};
testing::TestAuthority* UpdateAgainstServer::authority_ = nullptr;

TEST_F(UpdateAgainstServer, OffersOnlyANewerReleaseAndInstallsItUnderTheSessionLock) {
    publish("0.3.1");
    auto check = updater()->check();
    ASSERT_TRUE(check.ok()) << static_cast<int>(check.error());
    EXPECT_EQ(*check, std::optional<std::string>("0.3.1"));

    auto installed = updater()->install();
    ASSERT_TRUE(installed.ok()) << static_cast<int>(installed.error());
    ASSERT_EQ(installer_->installed.size(), 1u);
    EXPECT_EQ(installer_->installed[0].first, "0.3.1");
    EXPECT_EQ(installer_->installed[0].second, package_);
    EXPECT_TRUE(installer_->lock_was_held);
    EXPECT_EQ(locks_held_.load(), 0);

    for (const char* not_newer : {"0.3.0", "0.2.9"}) {
        publish(not_newer);
        auto r = updater()->check();
        ASSERT_TRUE(r.ok()) << not_newer;
        EXPECT_FALSE(r->has_value()) << not_newer;
        auto install = updater()->install();
        ASSERT_FALSE(install.ok());
        EXPECT_EQ(install.error(), UpdateFailure::NotFound);
    }
    EXPECT_EQ(installer_->installed.size(), 1u);
}

TEST_F(UpdateAgainstServer, PackagesElsewhereAreInsecureAndNeverFetched) {
    const std::string port = std::to_string(server_->port());
    for (const std::string& url : {
             "https://127.0.0.1:" + port + "/updates/velmora-0.3.1.tar.gz",
             "https://localhost:" + std::to_string(server_->port() + 1) + "/updates/p.tar.gz",
             "http://localhost:" + port + "/updates/velmora-0.3.1.tar.gz",
             "https://user:secret@localhost:" + port + "/updates/velmora-0.3.1.tar.gz",
         }) {
        publish("0.3.1", url);
        auto check = updater()->check();
        ASSERT_FALSE(check.ok()) << url;
        EXPECT_EQ(check.error(), UpdateFailure::Insecure) << url;
        auto install = updater()->install();
        ASSERT_FALSE(install.ok()) << url;
        EXPECT_EQ(install.error(), UpdateFailure::Insecure) << url;
    }
    EXPECT_EQ(package_requests(), 0u);
    EXPECT_TRUE(installer_->installed.empty());

    auto plain_endpoint = updater("http://localhost:" + port + "/updates/latest.json")->check();
    EXPECT_EQ(plain_endpoint.error(), UpdateFailure::Insecure);
}

TEST_F(UpdateAgainstServer, AnyBrokenSignatureInstallsNothing) {
    auto other = minisign::generate_key_pair();
    auto flip_line = [](size_t index, size_t at) {
        return [=](std::string sig) {
            size_t start = 0;
            for (size_t i = 0; i < index; ++i) start = sig.find('\n', start) + 1;
            sig[start + at] = sig[start + at] == 'A' ? 'B' : 'A';
            return sig;
        };
    };
    struct Case {
        const char* what;
        const minisign::SecretKey* signer;
        std::function<std::string(std::string)> tamper;
    } cases[] = {
        {"another key", &other.secret_key, {}},
        {"flipped signature byte", nullptr, flip_line(1, 30)},
        {"flipped trusted comment byte", nullptr, flip_line(2, 20)},
        {"flipped global signature byte", nullptr, flip_line(3, 10)},
        {"missing trusted comment", nullptr,
         [](std::string sig) { return sig.substr(0, sig.find("trusted comment:", 20)); }},
    };
    for (const auto& c : cases) {
        publish("0.3.1", "", c.signer, c.tamper);
        auto r = updater()->install();
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), UpdateFailure::BadSignature) << c.what;
    }

    // The package itself changed after signing.
    publish("0.3.1");
    std::string tampered = package_;
    tampered[tampered.size() / 2] ^= 0x01;
    server_->put("/updates/velmora-0.3.1.tar.gz", tampered);
    EXPECT_EQ(updater()->install().error(), UpdateFailure::BadSignature);

    // A signature field that is not Base64, or no signature at all.
    for (const char* platform :
         {R"({"url": "URL", "signature": "not base64!"})", R"({"url": "URL"})"}) {
        std::string entry = platform;
        entry.replace(entry.find("URL"), 3, server_->url("/updates/velmora-0.3.1.tar.gz"));
        server_->put("/updates/latest.json",
                     R"({"version": "0.3.1", "platforms": {"linux-x86_64": )" + entry + "}}");
        EXPECT_EQ(updater()->install().error(), UpdateFailure::BadSignature) << platform;
    }
    EXPECT_TRUE(installer_->installed.empty());
    EXPECT_EQ(locks_held_.load(), 0);
}

TEST_F(UpdateAgainstServer, InstallsOnlyTheVersionAndPlatformTheSignatureNames) {
    // A genuine 0.3.1 package with its genuine signature, under manifests that lie about it.
    const std::string package = testing::build_package(testing::program_tree("0.3.1"));
    const std::string url = server_->url("/updates/velmora-0.3.1.tar.gz");
    server_->put("/updates/velmora-0.3.1.tar.gz", package);
    struct Case {
        const char* what;
        std::string manifest_version;
        std::string signature;
    } cases[] = {
        {"rolled back under a high version", "99.0.0", signature_for(package, "0.3.1")},
        {"another platform's package", "0.3.1", signature_for(package, "0.3.1", "windows-x86_64")},
        {"a signature that names no version", "0.3.1",
         minisign::sign(bytes(package), key_.secret_key, "timestamp:1\tfile:velmora.tar.gz")},
        {"two versions in one comment", "0.3.1",
         minisign::sign(bytes(package), key_.secret_key,
                        "version:0.3.1\tversion:0.3.0\tplatform:linux-x86_64")},
    };
    for (const auto& c : cases) {
        publish_manifest(c.manifest_version, url, c.signature);
        auto r = updater()->install();
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), UpdateFailure::BadSignature) << c.what;
    }
    EXPECT_TRUE(installer_->installed.empty());
    EXPECT_EQ(locks_held_.load(), 0);

    // A signed version older than the running one can never be installed, however its manifest
    // is replayed.
    publish_manifest("0.3.1", url, signature_for(package, "0.3.1"));
    auto later = ReleaseUpdater::create(
        {server_->url("/updates/latest.json"), minisign::public_key_text(key_.public_key), "0.4.0"},
        make_curl_fetcher({authority_->ca_pem}), installer_,
        [] { return std::make_shared<int>(0); });
    auto later_check = later->check();
    ASSERT_TRUE(later_check.ok());
    EXPECT_FALSE(later_check->has_value());
    EXPECT_EQ(later->install().error(), UpdateFailure::NotFound);
    EXPECT_TRUE(installer_->installed.empty());

    // The same package, honestly described, installs.
    ASSERT_TRUE(updater()->install().ok());
    ASSERT_EQ(installer_->installed.size(), 1u);
    EXPECT_EQ(installer_->installed[0].first, "0.3.1");
}

TEST(ReleaseComment, CarriesVersionAndPlatformAsOneLine) {
    auto comment = release_comment(1765000000, "velmora-0.3.1.tar.gz", "0.3.1", "linux-x86_64");
    ASSERT_TRUE(comment.has_value());
    auto read = read_release_comment(*comment);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->version, "0.3.1");
    EXPECT_EQ(read->target, "linux-x86_64");
    EXPECT_FALSE(release_comment(1, "a\nversion:9.9.9.tar.gz", "0.3.1", "linux-x86_64"));
    EXPECT_FALSE(release_comment(1, "a.tar.gz", "0.3.1\tplatform:x", "linux-x86_64"));
    for (const char* bad : {"version:0.3.1", "platform:linux-x86_64", "version:\tplatform:x",
                            "versions:0.3.1\tplatform:x", "version:1.0.0\tplatform:a\tplatform:b"})
        EXPECT_FALSE(read_release_comment(bad)) << bad;
}

TEST_F(UpdateAgainstServer, ServerAndNetworkFailuresKeepTheirCodes) {
    // No manifest published.
    EXPECT_EQ(updater()->check().error(), UpdateFailure::NotFound);
    // A manifest naming a package that is not there.
    publish("0.3.1", server_->url("/updates/missing.tar.gz"));
    EXPECT_EQ(updater()->install().error(), UpdateFailure::NotFound);
    // Nothing listening.
    EXPECT_EQ(updater("https://127.0.0.1:1/updates/latest.json")->check().error(),
              UpdateFailure::Offline);
    // A server the trust rules do not vouch for is as good as unreachable.
    publish("0.3.1");
    EXPECT_EQ(updater("", "")->check().error(), UpdateFailure::Offline);
    // The session lock cannot be taken: verified, but not installed.
    EXPECT_EQ(updater("", "-", false)->install().error(), UpdateFailure::Failed);
    EXPECT_TRUE(installer_->installed.empty());
    // No usable key or endpoint configured.
    auto unkeyed = ReleaseUpdater::create({server_->url("/updates/latest.json"), "", "0.3.0"},
                                          make_curl_fetcher({authority_->ca_pem}), installer_, {});
    EXPECT_EQ(unkeyed->check().error(), UpdateFailure::Unsupported);
}

TEST_F(UpdateAgainstServer, UpdatesAPerUserInstallationFromTheServer) {
    std::string templ = (fs::temp_directory_path() / "velmora-home-XXXXXX").string();
    const fs::path tree = fs::path(::mkdtemp(templ.data())) / "velmora";
    fs::create_directories(tree / "versions/0.3.0");
    ASSERT_TRUE(unpack_package(testing::build_package(testing::program_tree("0.3.0")),
                               tree / "versions/0.3.0")
                    .ok());
    fs::create_directory_symlink("versions/0.3.0", tree / "current");

    publish("0.3.1");
    auto real_tree = InstallTree::create(tree);
    auto updater = ReleaseUpdater::create(
        {server_->url("/updates/latest.json"), minisign::public_key_text(key_.public_key), "0.3.0"},
        make_curl_fetcher({authority_->ca_pem}), real_tree,
        [] { return std::make_shared<int>(0); });
    ASSERT_TRUE(updater->install().ok());
    EXPECT_EQ(fs::read_symlink(tree / "current"), fs::path("versions/0.3.1"));
    std::ifstream program(tree / "current/bin/velmora");
    std::string text((std::istreambuf_iterator<char>(program)), {});
    EXPECT_NE(text.find("velmora 0.3.1"), std::string::npos);
    fs::remove_all(tree.parent_path());
}

TEST_F(UpdateAgainstServer, CommandsAdmitOneOperationAtATime) {
    publish("0.3.1");
    server_->slow_down(std::chrono::milliseconds(400));
    AuthState auth;
    FileState files;
    UpdateState updates;
    updates.updater = updater();
    Platform platform;
    HostContext ctx{auth, files, updates, platform};

    CommandOutcome first = fail(Json());
    std::thread running([&] { first = dispatch("update_check", Json::object(), ctx); });
    server_->wait_for_request();
    auto second = dispatch("update_check", Json::object(), ctx);
    auto install = dispatch("update_install", Json::object(), ctx);
    running.join();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value(), (Json{{"available", true}, {"version", "0.3.1"}}));
    EXPECT_EQ(second.error(),
              (Json{{"code", "busy"}, {"message", "Güncelleme işlemi zaten sürüyor."}}));
    EXPECT_EQ(install.error()["code"], "busy");

    // The flag is clear again whatever the outcome.
    server_->slow_down(std::chrono::milliseconds(0));
    publish("0.3.0");
    EXPECT_EQ(dispatch("update_check", Json::object(), ctx).value(),
              (Json{{"available", false}, {"version", nullptr}}));
    EXPECT_EQ(dispatch("update_install", Json::object(), ctx).error()["code"], "notFound");

    updates.updater = nullptr;
    EXPECT_EQ(dispatch("update_install", Json::object(), ctx).error(),
              (Json{{"code", "unsupported"},
                    {"message", "Güncelleme yalnızca kurulu masaüstü uygulamasında yapılır."}}));
}

}  // namespace
}  // namespace velmora::updates
