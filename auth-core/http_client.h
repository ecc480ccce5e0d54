#pragma once
// The shared HTTP client: one connection pool for every thread, redirects handed back as they
// are, the system trust store (plus, in the local profile, the development authority for the
// local bases only).
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"

namespace velmora {

// A request body of known size that is produced while it is sent, so that assembling a large
// upload overlaps the wire instead of delaying it. A resend starts again from offset 0.
class StreamedBody {
  public:
    virtual ~StreamedBody() = default;
    virtual std::size_t size() const = 0;
    // The body's bytes from `offset` (below size()) on, at most `max` of them and at least one;
    // valid until the next call.
    virtual std::string_view bytes_from(std::size_t offset, std::size_t max) = 0;
};

// Sees a response body while it arrives, so that a check over a large body overlaps the
// transfer instead of following it.
class BodyWatcher {
  public:
    virtual ~BodyWatcher() = default;
    // A response starts; whatever was seen before belonged to an earlier one.
    virtual void restart() = 0;
    // The body received so far; it begins with everything passed since restart().
    virtual void received(std::string_view body) = 0;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string_view body;  // the caller keeps the bytes alive for the call
    // Sent instead of `body` when set (POST and PUT only); the caller keeps it alive.
    StreamedBody* streamed_body = nullptr;
    // Told of the body as it arrives, within its limit; the caller keeps it alive.
    BodyWatcher* body_watcher = nullptr;
    std::chrono::seconds timeout{20};
    // Bodies longer than this are cut at limit + 1 bytes and flagged, never read whole.
    std::size_t max_response_bytes = 2 * 1024 * 1024;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    bool body_over_limit = false;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
};

enum class TransportFailure { Connect, Tls, Timeout, Other };

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    virtual Result<HttpResponse, TransportFailure> send(const HttpRequest& request) = 0;
};

}  // namespace velmora
