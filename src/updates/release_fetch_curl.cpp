/*
 * Implements the release fetcher with one libcurl easy handle per request. It allows HTTPS only,
 * follows no redirects, and applies connect and stall limits and peer and host verification, with
 * an optional in-memory authority bundle. The body goes into a bounded sink, and curl's result
 * code and the HTTP status are then mapped onto the update failure kinds.
 */
#include <curl/curl.h>

#include <memory>

#include "release_fetch.h"

namespace velmora::updates {
namespace {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Collects the body up to max_bytes. over marks an abort caused by the cap, as opposed to a
// network error.
struct Sink {
    std::string body;
    std::size_t max_bytes;
    bool over = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    // With a 1 MiB cap (1048576), 1048000 bytes held and a 1000-byte chunk, the sum is 1049000, so
    // the transfer aborts. A body of exactly max_bytes is accepted.
    if (sink->body.size() + n > sink->max_bytes) {
        sink->over = true;
        return 0;  // aborts the transfer
    }
    sink->body.append(data, n);
    return n;
}

class CurlFetcher final : public ReleaseFetcher {
  public:
    explicit CurlFetcher(FetchTrust trust) : trust_(std::move(trust)) {
        // A function-local static, so global initialisation runs once per process however many
        // fetchers are built.
        static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        (void)ready;
    }

    Result<std::string, UpdateFailure> get(std::string_view url, std::size_t max_bytes) override {
        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy) return fail(UpdateFailure::Failed);
        CURL* c = easy.get();
        std::string target(url);
        Sink sink{{}, max_bytes};
        curl_easy_setopt(c, CURLOPT_URL, target.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // Stops libcurl from using signals for its timeouts, which a multi-threaded host needs.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
        // A slow but moving download of a large package is fine; a stalled one is not.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Aborts once the transfer averages under 1 byte per second for 30 seconds.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &write_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Velmora-Updater");
        curl_blob blob{};
        if (!trust_.authority_pem.empty()) {
            blob.data = trust_.authority_pem.data();
            blob.len = trust_.authority_pem.size();
            // CURL_BLOB_COPY makes libcurl copy the PEM, so the stack blob may go out of scope.
            blob.flags = CURL_BLOB_COPY;
            curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
            // Clears the certificate directory so only the given authorities are consulted.
            curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
        }
        CURLcode rc = curl_easy_perform(c);
        // Checked before rc, because the sink's abort also makes curl report a failed write.
        if (sink.over) return fail(UpdateFailure::BadAnswer);
        switch (rc) {
            case CURLE_OK:
                break;
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
            case CURLE_OPERATION_TIMEDOUT:
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_SEND_ERROR:
            case CURLE_RECV_ERROR:
            case CURLE_GOT_NOTHING:
            case CURLE_PARTIAL_FILE:
            case CURLE_HTTP2:
            case CURLE_HTTP2_STREAM:
                return fail(UpdateFailure::Offline);
            default:
                return fail(UpdateFailure::Failed);
        }
        // The status is read only after a completed transfer, so a 404 body still counts as
        // NotFound.
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status == 404) return fail(UpdateFailure::NotFound);
        if (status != 200) return fail(UpdateFailure::Failed);
        return std::move(sink.body);
    }

  private:
    FetchTrust trust_;
};

}  // namespace

std::shared_ptr<ReleaseFetcher> make_curl_fetcher(FetchTrust trust) {
    return std::make_shared<CurlFetcher>(std::move(trust));
}

}  // namespace velmora::updates
