/*
 * Decides which address a request is counted under: the connection's peer, or the proxy header's
 * value when the peer is a listed proxy and the header holds one bare IP literal.
 */
#include "http/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace velmora::service {

bool is_ip_literal(std::string_view text) {
    // INET6_ADDRSTRLEN covers the longest literal either family has.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
    // The size check above leaves at least one zero byte after the copied text, which gives
    // inet_pton the terminated string a string_view lacks.
    std::array<char, INET6_ADDRSTRLEN> buf{};
    std::copy(text.begin(), text.end(), buf.begin());
    std::array<unsigned char, 16> out{};
    return ::inet_pton(AF_INET, buf.data(), out.data()) == 1 ||
           ::inet_pton(AF_INET6, buf.data(), out.data()) == 1;
}

std::string client_address(const std::string& peer, std::string_view header,
                           const std::vector<std::string>& trusted_proxies) {
    const bool from_proxy =
        std::find(trusted_proxies.begin(), trusted_proxies.end(), peer) != trusted_proxies.end();
    if (from_proxy && is_ip_literal(header)) return std::string(header);
    return peer;
}

}  // namespace velmora::service
