#pragma once
// The address rule for updates: a package is fetched only over HTTPS, from the very host and
// port the manifest came from, and no address carries credentials.
#include <string>
#include <string_view>

#include "result.h"
#include "update_state.h"

namespace velmora::updates {

struct Origin {
    std::string host;  // lower case, as libcurl normalises it
    int port = 0;      // the default port filled in
};

// The origin of an HTTPS address without user name or password: BadAnswer when the text is
// not a URL at all, Insecure when it breaks the rule.
Result<Origin, UpdateFailure> https_origin(std::string_view url);

// The package address must pass the rule and share the manifest's host and port.
Result<void, UpdateFailure> check_package_url(std::string_view package_url,
                                              const Origin& manifest_origin);

}  // namespace velmora::updates
