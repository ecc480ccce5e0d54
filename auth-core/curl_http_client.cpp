/*
 * Sends HTTPS requests through libcurl. create checks that libcurl has TLS, normalises the origins
 * allowed an extra CA, and builds one share object so every easy handle reuses DNS answers and TLS
 * sessions behind per-kind mutexes. send validates the method, URL and headers, borrows a handle
 * from a small idle pool, and wires the body, header, upload and seek callbacks to a Transfer and
 * an Upload on its stack. It then performs the request and returns the handle. A body past the
 * caller's limit is cut short and reported through body_over_limit rather than as a transport
 * failure.
 */
#include "curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "build_config.h"

namespace velmora {
namespace {

// Each deleter hands its libcurl object to the matching cleanup or free call, so every early
// return in create, origin_of and send releases what was built so far.
struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ShareDeleter {
    void operator()(CURLSH* s) const { curl_share_cleanup(s); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
    void operator()(char* p) const { curl_free(p); }
};

// More idle handles than this are closed: the host sends a handful of requests at once at most.
constexpr std::size_t kMaxIdleHandles = 8;
// Used whenever a request carries a zero or negative timeout.
constexpr std::chrono::seconds kDefaultTimeout{20};

// Bytes go through unsigned char because std::tolower is undefined for negative char values other
// than EOF.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Scheme, host and port (the default one filled in), so that "https://x" and "https://x:443"
// are the same origin and a path or user part cannot make one origin look like another.
std::optional<std::string> origin_of(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* raw = nullptr;
        if (curl_url_get(u.get(), which, &raw, flags) != CURLUE_OK) return std::nullopt;
        // Each part string is copied, then freed with curl_free when the lambda returns.
        std::unique_ptr<char, CurlStringDeleter> owned(raw);
        return std::string(raw);
    };
    auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    return lower(*scheme) + "://" + lower(*host) + ":" + *port;
}

// Every base the program talks to is https, the local profile's loopback ones included; a plain
// http address can only come from a mistake or a tampered answer, and would send tokens in the
// clear.
bool is_https(const std::string& url) {
    auto origin = origin_of(url);
    return origin && origin->starts_with("https://");
}

// A CR or LF in a header name or value would end the header line early and start another one, so
// send refuses such headers.
bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// limit is the caller's maximum body size; the body callback keeps at most limit + 1 bytes in
// response, and watcher, when set, sees the body as it grows.
struct Transfer {
    std::size_t limit;
    BodyWatcher* watcher;
    HttpResponse response;
};

// A body announced with its length is read into one buffer of that size (capped at the limit)
// rather than grown and copied as it arrives: a megabyte would otherwise be moved several times.
void reserve_for(Transfer& t, std::string_view content_length) {
    // The value must be all digits: "512" reserves 512 bytes, while "512 " or "-1" reserve
    // nothing. A length of one million with a limit of 65536 reserves 65537, room for the byte
    // that marks the overflow.
    std::size_t length = 0;
    auto [end, ec] = std::from_chars(content_length.data(),
                                     content_length.data() + content_length.size(), length);
    if (ec != std::errc() || end != content_length.data() + content_length.size()) return;
    t.response.body.reserve(std::min(length, t.limit + 1));
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string& body = t->response.body;
    // body never holds more than limit + 1 bytes, so room cannot wrap. With limit 10, 8 bytes held
    // and a 5-byte chunk, 3 are kept, the size of 11 passes the limit, and the callback returns 0.
    const std::size_t room = t->limit + 1 - body.size();
    body.append(data, std::min(n, room));
    if (body.size() > t->limit) {
        // One byte past the limit is enough to know; stop reading rather than buffer the rest.
        t->response.body_over_limit = true;
        // Returning less than n makes libcurl abort with CURLE_WRITE_ERROR, which send tells apart
        // from other errors by body_over_limit.
        return 0;
    }
    // The watcher gets the whole body received so far, not just this chunk.
    if (t->watcher) t->watcher->received(body);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A new status line (after a 100 Continue, say) starts a new header block.
    if (line.starts_with("HTTP/")) {
        t->response.headers.clear();
        return n;
    }
    // Lines without a colon, including the blank line that ends the block, and lines with an empty
    // name are passed over. Names are stored lowercased, and values with surrounding spaces and
    // tabs trimmed.
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return n;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    std::string name = lower(std::string(line.substr(0, colon)));
    // Reserving happens only while no body has arrived, so a length header seen later cannot
    // reserve again mid-body.
    if (name == "content-length" && t->response.body.empty()) reserve_for(*t, value);
    t->response.headers.emplace_back(std::move(name), std::string(value));
    return n;
}

struct Upload {
    StreamedBody* body;
    // offset is shared by the read and seek callbacks: reading advances it and a rewind sets it
    // back.
    std::size_t offset = 0;
};

size_t on_upload(char* buffer, size_t size, size_t count, void* user) {
    auto* u = static_cast<Upload*>(user);
    const std::size_t room = size * count;
    const std::size_t total = u->body->size();
    std::size_t written = 0;
    // Copies pieces until the buffer is full or the body ends. Once offset reaches the size, the
    // return of 0 tells libcurl the upload is complete. A piece that is empty before the end, or
    // larger than asked for, aborts the transfer.
    while (written < room && u->offset < total) {
        std::string_view piece =
            u->body->bytes_from(u->offset, std::min(room - written, total - u->offset));
        if (piece.empty() || piece.size() > room - written) return CURL_READFUNC_ABORT;
        std::memcpy(buffer + written, piece.data(), piece.size());
        written += piece.size();
        u->offset += piece.size();
    }
    return written;
}

// libcurl rewinds a body it has to send again on the same transfer.
int on_upload_seek(void* user, curl_off_t offset, int origin) {
    auto* u = static_cast<Upload*>(user);
    // Only absolute seeks to a point inside the body, or exactly its end, are accepted; anything
    // else is reported as unseekable.
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > u->body->size())
        return CURL_SEEKFUNC_CANTSEEK;
    u->offset = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// Resolution and connection errors become Connect, the timeout becomes Timeout, the listed TLS and
// certificate errors become Tls, and every other code becomes Other.
TransportFailure failure_of(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return TransportFailure::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            return TransportFailure::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return TransportFailure::Tls;
        default:
            return TransportFailure::Other;
    }
}

bool global_init() {
    // The static local runs curl_global_init once, even with concurrent first calls. Its result is
    // kept, so a failure is never retried.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

}  // namespace

std::string desktop_user_agent() {
    return "Velmora-Desktop/" + std::string(build::kVersion) + " (Linux)";
}

struct CurlHttpClient::Impl {
    HttpClientOptions options;
    std::vector<std::string> trusted_origins;  // normalised by origin_of
    // One mutex per libcurl lock kind, indexed directly by curl_lock_data in the callbacks below.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
    // Declared after the locks and before the handles: handles go first, then the share, then
    // the locks it may still take while closing.
    std::unique_ptr<CURLSH, ShareDeleter> share;
    std::mutex pool_mutex;
    std::vector<EasyHandle> idle;

    // The user pointer is the Impl set in create. The access mode is ignored, so shared and
    // exclusive requests both take the mutex exclusively.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Impl*>(user)->share_locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Impl*>(user)->share_locks[data].unlock();
    }

    // The most recently used handle first: it is the one most likely to hold a live connection.
    EasyHandle borrow() {
        {
            std::lock_guard lock(pool_mutex);
            if (!idle.empty()) {
                EasyHandle h = std::move(idle.back());
                idle.pop_back();
                return h;
            }
        }
        // An empty pool yields a fresh handle; curl_easy_init can return null, which send turns
        // into Other.
        return EasyHandle(curl_easy_init());
    }

    void give_back(EasyHandle h) {
        // Options go, live connections and caches stay.
        curl_easy_reset(h.get());
        std::lock_guard lock(pool_mutex);
        // A handle beyond the eighth is not kept and is closed when h goes out of scope.
        if (idle.size() < kMaxIdleHandles) idle.push_back(std::move(h));
    }

    bool trusts_extra_ca(const std::string& url) const {
        if (options.extra_ca_pem.empty() || trusted_origins.empty()) return false;
        auto origin = origin_of(url);
        return origin && std::find(trusted_origins.begin(), trusted_origins.end(), *origin) !=
                             trusted_origins.end();
    }
};

CurlHttpClient::CurlHttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CurlHttpClient::~CurlHttpClient() = default;

Result<std::shared_ptr<CurlHttpClient>, std::string> CurlHttpClient::create(
    HttpClientOptions options) {
    // Every failure in create gives the same message, whichever step failed.
    auto failure = [] { return fail(std::string(kHttpClientBuildFailure)); };
    if (!global_init()) return failure();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info || !(info->features & CURL_VERSION_SSL)) return failure();
    // The PEM is only checked for a certificate marker here; any deeper check is left to libcurl
    // when the blob is used.
    if (!options.extra_ca_pem.empty() &&
        options.extra_ca_pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        return failure();

    auto impl = std::make_unique<Impl>();
    // A single origin that cannot be parsed fails the whole client.
    for (const std::string& origin : options.extra_ca_origins) {
        auto normalised = origin_of(origin);
        if (!normalised) return failure();
        impl->trusted_origins.push_back(std::move(*normalised));
    }
    impl->options = std::move(options);

    // The share's user data points at the heap Impl, whose address stays the same after the
    // unique_ptr moves into the client. Sharing DNS and SSL sessions lets a fresh handle skip
    // lookups and full handshakes another handle already did.
    impl->share.reset(curl_share_init());
    CURLSH* s = impl->share.get();
    if (!s || curl_share_setopt(s, CURLSHOPT_LOCKFUNC, &Impl::lock) != CURLSHE_OK ||
        curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, &Impl::unlock) != CURLSHE_OK ||
        curl_share_setopt(s, CURLSHOPT_USERDATA, impl.get()) != CURLSHE_OK ||
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK)
        return failure();
    return std::shared_ptr<CurlHttpClient>(new CurlHttpClient(std::move(impl)));
}

Result<HttpResponse, TransportFailure> CurlHttpClient::send(const HttpRequest& request) {
    const std::string& method = request.method;
    const bool known_method = method == "GET" || method == "POST" || method == "PUT" ||
                              method == "PATCH" || method == "DELETE" || method == "HEAD";
    // Methods outside the six listed, and any non-https URL, fail before a handle is borrowed.
    if (!known_method || !is_https(request.url)) return fail(TransportFailure::Other);

    // "Expect:" switches off the 100-continue wait curl would add before large uploads.
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Expect:"));
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || has_line_break(name) || has_line_break(value))
            return fail(TransportFailure::Other);
        std::string line = name + ": " + value;
        // curl_slist_append returns the list head and leaves the list untouched on failure. The
        // old pointer is released before reset takes the returned one, so a head that did not
        // change is not freed while still in use.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) return fail(TransportFailure::Other);
        headers.release();
        headers.reset(grown);
    }

    EasyHandle handle = impl_->borrow();
    if (!handle) return fail(TransportFailure::Other);
    CURL* c = handle.get();
    // The transfer and upload state live on this stack frame, and libcurl reaches them only during
    // curl_easy_perform below.
    Transfer transfer{request.max_response_bytes, request.body_watcher, {}};
    if (transfer.watcher) transfer.watcher->restart();
    Upload upload{request.streamed_body};
    const auto timeout = request.timeout.count() > 0 ? request.timeout : kDefaultTimeout;
    // With CURL_BLOB_NOCOPY, libcurl reads the PEM in place from options, which lives as long as
    // the client.
    const curl_blob ca{const_cast<char*>(impl_->options.extra_ca_pem.data()),
                       impl_->options.extra_ca_pem.size(), CURL_BLOB_NOCOPY};
    // A static empty string gives POSTFIELDS a non-null pointer when the body is empty.
    static const char kNoBody[] = "";

    curl_easy_setopt(c, CURLOPT_SHARE, impl_->share.get());
    // NOSIGNAL keeps libcurl from using signals for timeouts, which matters when several threads
    // send at once.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // Only https is allowed and redirects are not followed, so a redirect comes back to the caller
    // as its status.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Asks for HTTP/2 over TLS, with HTTP/1.1 used when the server does not offer it.
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(c, CURLOPT_USERAGENT, impl_->options.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(timeout).count()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    // The extra CA blob is applied only to requests whose origin is in trusted_origins.
    if (impl_->trusts_extra_ca(request.url)) curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &ca);

    if (method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        // PUT, PATCH and DELETE name their verb through CUSTOMREQUEST, while the body options
        // below still supply the payload.
        if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        // Streaming is used only for POST and PUT with a streamed body; the size is set up front
        // and the seek callback lets libcurl rewind. Otherwise a DELETE with an empty body sends
        // none, and every other method sends the in-memory body, possibly empty.
        if (upload.body && (method == "POST" || method == "PUT")) {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_READFUNCTION, &on_upload);
            curl_easy_setopt(c, CURLOPT_READDATA, &upload);
            curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, &on_upload_seek);
            curl_easy_setopt(c, CURLOPT_SEEKDATA, &upload);
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(upload.body->size()));
        } else if (method != "DELETE" || !request.body.empty()) {
            // Sent from the caller's bytes as they are: no copy, no form encoding.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS,
                             request.body.empty() ? kNoBody : request.body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
        }
    }

    // The status is read before the handle goes back to the pool, where another send may take and
    // reset it.
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    impl_->give_back(std::move(handle));

    // A transfer aborted only by the size cap succeeds, returning limit + 1 bytes with
    // body_over_limit set.
    const bool cut_short = rc == CURLE_WRITE_ERROR && transfer.response.body_over_limit;
    if (rc != CURLE_OK && !cut_short) return fail(failure_of(rc));
    // A status of 0 means no response line was received.
    if (status <= 0) return fail(TransportFailure::Other);
    transfer.response.status = status;
    return std::move(transfer.response);
}

}  // namespace velmora
