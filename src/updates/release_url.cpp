#include "release_url.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace velmora::updates {
namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextDeleter {
    void operator()(char* p) const { curl_free(p); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

CurlText part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* out = nullptr;
    if (curl_url_get(url, which, &out, flags) != CURLUE_OK) return CurlText(nullptr);
    return CurlText(out);
}

}  // namespace

Result<Origin, UpdateFailure> https_origin(std::string_view url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) return fail(UpdateFailure::Failed);
    // Without a scheme libcurl would guess one; an update address must say what it is.
    if (curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return fail(UpdateFailure::BadAnswer);
    auto scheme = part(parsed.get(), CURLUPART_SCHEME);
    if (!scheme || std::string_view(scheme.get()) != "https") return fail(UpdateFailure::Insecure);
    if (part(parsed.get(), CURLUPART_USER) || part(parsed.get(), CURLUPART_PASSWORD) ||
        part(parsed.get(), CURLUPART_OPTIONS))
        return fail(UpdateFailure::Insecure);
    auto host = part(parsed.get(), CURLUPART_HOST);
    if (!host || *host.get() == '\0') return fail(UpdateFailure::Insecure);
    auto port = part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!port) return fail(UpdateFailure::BadAnswer);
    Origin origin;
    origin.host = host.get();
    for (char& c : origin.host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    origin.port = std::stoi(port.get());
    return origin;
}

Result<void, UpdateFailure> check_package_url(std::string_view package_url,
                                              const Origin& manifest_origin) {
    auto origin = VM_TRY(https_origin(package_url));
    if (origin.host != manifest_origin.host || origin.port != manifest_origin.port)
        return fail(UpdateFailure::Insecure);
    return {};
}

}  // namespace velmora::updates
