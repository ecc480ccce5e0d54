/*
 * Runs a loopback HTTPS server that uses the test certificate and key from the test data
 * directory, with its accept loop on a thread of its own. client_for builds the real libcurl
 * client trusting only the test authority for that server's origin. It wraps that client in
 * RebasedClient, which rewrites URLs under the API base to the server's origin.
 */
#include "https_test_server.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "curl_http_client.h"

namespace velmora::testing {
namespace {

std::string data_file(const char* name) {
    // VELMORA_TEST_DATA_DIR is a compile-time directory, and name is joined to it with a slash.
    return std::string(VELMORA_TEST_DATA_DIR) + "/" + name;
}

}  // namespace

std::string test_ca_pem() {
    // A missing file yields an empty string rather than an error.
    std::ifstream in(data_file("test-ca.pem"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

HttpsTestServer::HttpsTestServer()
    : server_(data_file("test-server.pem").c_str(), data_file("test-server.key").c_str()) {
    // This lets one kept-alive connection serve up to 100000 requests. The no-delay option sends
    // small replies without waiting to batch them.
    server_.set_keep_alive_max_count(100000);
    server_.set_tcp_nodelay(true);
}

HttpsTestServer::~HttpsTestServer() {
    // stop() must come before join(), because listen_after_bind only returns once the server is
    // stopped.
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

void HttpsTestServer::start() {
    // A client that gave up mid-answer must fail the write, not end the whole test process.
    std::signal(SIGPIPE, SIG_IGN);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server could not bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so a server stopped early would never end.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string HttpsTestServer::origin() const {
    return "https://localhost:" + std::to_string(port_);
}

Result<HttpResponse, TransportFailure> RebasedClient::send(const HttpRequest& request) {
    HttpRequest copy = request;
    // Only a prefix match is rewritten: base + "/api/auth/me" becomes origin + "/api/auth/me", and
    // any other URL goes out unchanged. The request is const, so a copy is edited.
    if (copy.url.starts_with(from_)) copy.url = to_ + copy.url.substr(from_.size());
    return inner_->send(copy);
}

std::shared_ptr<HttpClient> client_for(const HttpsTestServer& server, const std::string& base) {
    auto curl = CurlHttpClient::create(
        HttpClientOptions{desktop_user_agent(), test_ca_pem(), {server.origin()}});
    if (!curl) throw std::runtime_error(curl.error());
    return std::make_shared<RebasedClient>(std::move(curl).value(), base, server.origin());
}

}  // namespace velmora::testing
