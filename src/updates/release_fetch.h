#pragma once
// Fetches the manifest and the package. Kept apart from the API client: no session headers, no
// redirects (a redirect could lead past the host rule), and a size cap per answer.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "result.h"
#include "update_state.h"

namespace velmora::updates {

class ReleaseFetcher {
  public:
    virtual ~ReleaseFetcher() = default;
    // The body of a 200 answer. Offline: no connection, TLS or time limit; NotFound: 404;
    // BadAnswer: over max_bytes; Failed: any other status.
    virtual Result<std::string, UpdateFailure> get(std::string_view url, std::size_t max_bytes) = 0;
};

struct FetchTrust {
    // PEM authorities trusted instead of the system store; empty means the system store.
    std::string authority_pem;
};

std::shared_ptr<ReleaseFetcher> make_curl_fetcher(FetchTrust trust);

}  // namespace velmora::updates
