/*
 * Checks that the forwarded header names the client only when the peer is one of the listed
 * proxies and the header holds one bare address. A list, a port, a zone suffix, a leading space,
 * "unknown", an empty value or a 300-character value all leave the peer's own address. An empty
 * proxy list trusts no peer at all.
 */
#include "http/client_address.h"

#include <gtest/gtest.h>

namespace velmora::service {
namespace {

TEST(ClientAddress, OnlyANamedProxyMayNameTheClient) {
    const std::vector<std::string> proxies = {"127.0.0.1", "::1"};
    const std::string too_long(300, '1');
    struct Case {
        const char* peer;
        const char* header;
        const char* expected;
    };
    const Case cases[] = {
        {"127.0.0.1", "203.0.113.7", "203.0.113.7"},
        {"::1", "2001:db8::5", "2001:db8::5"},
        // Anyone else writing the header is ignored.
        {"198.51.100.2", "203.0.113.7", "198.51.100.2"},
        // A proxy that sent nothing usable leaves the connection's own address.
        {"127.0.0.1", "", "127.0.0.1"},
        {"127.0.0.1", "203.0.113.7, 10.0.0.1", "127.0.0.1"},
        {"127.0.0.1", "unknown", "127.0.0.1"},
        {"127.0.0.1", "203.0.113.7:443", "127.0.0.1"},
        {"127.0.0.1", "fe80::1%eth0", "127.0.0.1"},
        {"127.0.0.1", " 203.0.113.7", "127.0.0.1"},
        {"127.0.0.1", too_long.c_str(), "127.0.0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client_address(c.peer, c.header, proxies), c.expected)
            << c.peer << " / " << c.header;
    EXPECT_EQ(client_address("127.0.0.1", "203.0.113.7", {}), "127.0.0.1");
}

}  // namespace
}  // namespace velmora::service
