#pragma once
// The address a request came from. Behind a reverse proxy every connection comes from the proxy,
// so the proxy's own note of the client is taken, but only from a proxy the operator named:
// anyone else could write that header to dodge the per-address sign-in limit.
#include <string>
#include <string_view>
#include <vector>

namespace velmora::service {

// The header the proxy sets (and overwrites, never appends to) with the client's address.
inline constexpr const char* kClientAddressHeader = "X-Real-IP";

// True for a literal IPv4 or IPv6 address, nothing else (no names, ports, lists or zones).
bool is_ip_literal(std::string_view text);

// `peer` is the connection's own address; `header` the proxy header's value (empty if absent).
std::string client_address(const std::string& peer, std::string_view header,
                           const std::vector<std::string>& trusted_proxies);

}  // namespace velmora::service
