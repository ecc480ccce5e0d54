// The listening socket: a port in use by another service is refused rather than shared, and a
// port whose last connection waits out TIME_WAIT on this side can be taken again at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

std::unique_ptr<App> app_on(int port, const std::string& dir) {
    Options o;
    o.data_dir = dir;
    o.database = options_database_for(dir);
    o.port = port;
    o.fixed_otp = kOtp;
    o.cert_file = test_certs().cert;
    o.key_file = test_certs().key;
    auto app = App::create(o);
    if (!app) {
        ADD_FAILURE() << app.error();
        return nullptr;
    }
    return std::move(*app);
}

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

TEST(Listen, APortAnotherServiceHoldsIsRefused) {
    TestServer running;
    const std::string dir = make_temp_dir();
    auto second = app_on(running.port(), dir);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->bind());
    second.reset();
    std::filesystem::remove_all(dir);
}

TEST(Listen, APortLeftInTimeWaitIsTakenAgain) {
    // A listener like the one a test proxy or an earlier run had, which closes its side of a
    // connection first and so leaves it in TIME_WAIT on the port.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in any = loopback(0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    socklen_t len = sizeof any;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&any), &len);
    const int port = ntohs(any.sin_port);
    ASSERT_EQ(::listen(listener, 1), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = loopback(port);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    ::close(accepted);
    char byte;
    EXPECT_EQ(::read(client, &byte, 1), 0);  // the end arrived: the listener's side closed first
    ::close(client);
    ::close(listener);

    const std::string dir = make_temp_dir();
    auto app = app_on(port, dir);
    ASSERT_TRUE(app);
    auto bound = app->bind();
    EXPECT_TRUE(bound) << (bound ? "" : bound.error());
    app.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::service::testing
