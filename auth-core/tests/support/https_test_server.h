#pragma once
// A scripted HTTPS server on loopback, presenting a certificate from the test authority in
// tests/data, and a client of the real transport stack that trusts that authority for this
// server only. Requests aimed at an API base are redirected to the server's port, so the host
// code under test keeps its real, allow-listed base.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "http_client.h"

namespace velmora::testing {

class HttpsTestServer {
  public:
    HttpsTestServer();
    ~HttpsTestServer();

    // Register handlers before start().
    httplib::SSLServer& routes() { return server_; }
    void start();
    int port() const { return port_; }
    std::string origin() const;  // "https://localhost:<port>"

  private:
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
};

// Sends every request whose URL begins with `from` to `to` instead.
class RebasedClient final : public HttpClient {
  public:
    RebasedClient(std::shared_ptr<HttpClient> inner, std::string from, std::string to)
        : inner_(std::move(inner)), from_(std::move(from)), to_(std::move(to)) {}
    Result<HttpResponse, TransportFailure> send(const HttpRequest& request) override;

  private:
    std::shared_ptr<HttpClient> inner_;
    std::string from_;
    std::string to_;
};

// The libcurl client trusting the test authority for `server`, rebased from `base`.
std::shared_ptr<HttpClient> client_for(const HttpsTestServer& server, const std::string& base);

// The test authority's certificate.
std::string test_ca_pem();

}  // namespace velmora::testing
