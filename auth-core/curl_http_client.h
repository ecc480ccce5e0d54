#pragma once
// The shared HTTP client on libcurl. Safe for any number of threads at once: each request
// borrows an easy handle from a pool (a handle keeps its idle connections, so the pool is the
// keep-alive pool) and the DNS cache and TLS sessions are shared between handles.
#include <memory>
#include <string>
#include <vector>

#include "http_client.h"
#include "result.h"

namespace velmora {

struct HttpClientOptions {
    std::string user_agent;
    // An authority trusted in addition to the system store, for these origins only
    // ("https://host:port" as the API bases are written). Every other origin gets the system
    // store alone.
    std::string extra_ca_pem;
    std::vector<std::string> extra_ca_origins;
};

inline constexpr std::string_view kHttpClientBuildFailure =
    "Velmora HTTP client could not be built";

// "Velmora-Desktop/<version> (Linux)"
std::string desktop_user_agent();

class CurlHttpClient final : public HttpClient {
  public:
    static Result<std::shared_ptr<CurlHttpClient>, std::string> create(HttpClientOptions options);
    ~CurlHttpClient() override;

    Result<HttpResponse, TransportFailure> send(const HttpRequest& request) override;

    struct Impl;

  private:
    explicit CurlHttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora
