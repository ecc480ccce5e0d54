#pragma once
// Reading the release manifest: {version, notes, pub_date, platforms: {target: {url,
// signature}}}. Pure; the address rule is applied here too, so a release that comes out of
// this function may be downloaded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "release_url.h"
#include "result.h"
#include "update_state.h"

namespace velmora::updates {

struct Release {
    std::string version;
    std::string url;
    std::optional<std::string> signature;  // the signature field as sent, still in Base64
};

// The release newer than `running_version` for `target`, or nullopt when there is none.
Result<std::optional<Release>, UpdateFailure> newer_release(std::string_view manifest_text,
                                                            std::string_view target,
                                                            std::string_view running_version,
                                                            const Origin& manifest_origin);

// What a release's signature vouches for beyond the package bytes, carried in its trusted
// comment as tab-separated "name:value" fields. The manifest itself is not signed, so only
// these decide which version and platform a package is.
struct SignedRelease {
    std::string version;
    std::string target;
};

// "timestamp:T\tfile:NAME\tversion:V\tplatform:TARGET"; nullopt when a value holds a tab or a
// line break, which would end its field or the comment.
std::optional<std::string> release_comment(std::int64_t timestamp, std::string_view file_name,
                                           std::string_view version, std::string_view target);
// The version and platform of a trusted comment; nullopt unless each appears exactly once.
std::optional<SignedRelease> read_release_comment(std::string_view comment);

// The manifest a release signer publishes for one package.
std::string manifest_text(std::string_view version, std::string_view notes,
                          std::string_view pub_date, std::string_view target, std::string_view url,
                          std::string_view signature_file);

}  // namespace velmora::updates
