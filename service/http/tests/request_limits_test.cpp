// Limits that hold before a body is read, and bodies no worker may be made to walk: driven over
// raw TLS, since a well-behaved client library would never send most of these requests.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "http/request_body.h"
#include "http/request_limits.h"
#include "tests/test_server.h"

namespace velmora::service {
namespace {

using nlohmann::json;
using testing::TestServer;

struct RawAnswer {
    int status = 0;  // 0: nothing came back in time
    std::string head;
    json body;
};

// Writes `bytes` on a fresh TLS connection and reads one answer, waiting at most `wait` for it.
// A test that sends only a head proves the answer came before any body was read.
RawAnswer exchange(int port, const std::string& bytes,
                   std::chrono::milliseconds wait = std::chrono::milliseconds(3000)) {
    RawAnswer out;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{static_cast<time_t>(wait.count() / 1000),
               static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = nullptr;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
    }
    if (ssl != nullptr && SSL_connect(ssl) == 1 &&
        SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) ==
            static_cast<int>(bytes.size())) {
        std::string text;
        char buf[4096];
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
            const auto end = text.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            const auto at = text.find("Content-Length: ");
            const size_t length = at < end ? std::stoul(text.substr(at + 16)) : 0;
            if (text.size() >= end + 4 + length) break;
        }
        const auto end = text.find("\r\n\r\n");
        if (text.starts_with("HTTP/1.1 ") && end != std::string::npos) {
            out.status = std::stoi(text.substr(9, 3));
            out.head = text.substr(0, end);
            out.body = json::parse(text.substr(end + 4), nullptr, false);
        }
    }
    if (ssl != nullptr) SSL_free(ssl);
    ::close(fd);
    SSL_CTX_free(ctx);
    return out;
}

std::string head(const std::string& request_line, const std::string& headers) {
    return request_line + "\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// A declared length the service turns away without reading a byte of the body.
std::string over(std::size_t limit) {
    return std::to_string(limit + kReadAndRefuseAllowance + 1);
}

TEST(RequestLimits, HeadsThatBreakALimitAreRefusedBeforeAnyBodyIsRead) {
    TestServer s;
    const std::string otp = "POST /api/auth/desktop/otp/request HTTP/1.1";
    std::string many_headers;
    for (int i = 0; i < 60; ++i) many_headers += "X-Extra-" + std::to_string(i) + ": 1\r\n";
    const std::string chunked_body = "19\r\n{\"phone\":\"+905320001101\"}\r\n0\r\n\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        const char* code;
    } cases[] = {
        // The body is never sent: the answer must not wait for it.
        {"a JSON body over 1 MiB", head(otp, "Content-Length: " + over(kMaxJsonBodyBytes) + "\r\n"),
         413, "PAYLOAD_TOO_LARGE"},
        {"an upload over its own cap",
         head("POST /api/files/upload HTTP/1.1",
              "Content-Length: " + over(kUploadBodyLimit) +
                  "\r\nContent-Type: multipart/form-data; boundary=b\r\n"),
         413, "PAYLOAD_TOO_LARGE"},
        {"an import over its own cap",
         head("POST /api/shop-data-import HTTP/1.1",
              "Content-Length: " + over(kImportBodyLimit) +
                  "\r\nContent-Type: multipart/form-data; boundary=b\r\n"),
         413, "PAYLOAD_TOO_LARGE"},
        {"a chunked body", head(otp, "Transfer-Encoding: chunked\r\n") + chunked_body, 411,
         "LENGTH_REQUIRED"},
        {"a body without a length", head(otp, "") + R"({"phone":"+905320001101"})", 411,
         "LENGTH_REQUIRED"},
        {"a length that is not a number", head(otp, "Content-Length: 0x10\r\n"), 411,
         "LENGTH_REQUIRED"},
        {"a body on a read", head("GET /api/auth/me HTTP/1.1", "Content-Length: 5\r\n"), 413,
         "PAYLOAD_TOO_LARGE"},
        {"too many header lines", head("GET /api/auth/me HTTP/1.1", many_headers), 431,
         "HEADERS_TOO_LARGE"},
        {"one header line too long",
         head("GET /api/auth/me HTTP/1.1", "X-Long: " + std::string(5000, 'a') + "\r\n"), 431,
         "HEADERS_TOO_LARGE"},
        {"more than one range", head("GET /api/auth/me HTTP/1.1", "Range: bytes=0-1,3-4\r\n"), 416,
         "RANGE_NOT_SATISFIABLE"},
    };
    for (const auto& c : cases) {
        const auto answer = exchange(s.port(), c.bytes);
        ASSERT_EQ(answer.status, c.status) << c.what << "\n" << answer.head;
        EXPECT_EQ(answer.body["code"], c.code) << c.what;
        EXPECT_TRUE(answer.body["message"].is_string()) << c.what;
    }
    // Within the limits the same road still answers.
    const std::string body = R"({"phone":"+905320001101"})";
    const auto fine = exchange(
        s.port(), head(otp, "Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
    EXPECT_EQ(fine.status, 200) << fine.head;
}

TEST(RequestLimits, BodiesNestedDeeperThanAnyRequestAreRefusedUnwalked) {
    TestServer s;
    const auto owner = s.token_for(testing::kOwnerPhone);
    // Deep enough to run a worker off its stack if anything recursed over it; the stored-answer
    // key used to dump it before the items were checked.
    const std::string deep = R"({"clientRequestId":"deep-1","expectedUpdatedAt":"x",)"
                             R"("laborCharge":"0","discountCharge":"0","draftVersion":1,"items":)" +
                             std::string(200'000, '[') + std::string(200'000, ']') + "}";
    const auto refused = s.send("PUT", "/api/service-records/srv-none/exit-draft", deep, owner);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body["code"], "JSON_TOO_DEEP");
    EXPECT_EQ(s.get("/api/auth/me", owner).status, 200) << "the service is still up";

    auto nested = [](size_t depth) {
        return R"({"phone":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    EXPECT_EQ(s.send("POST", "/api/auth/desktop/otp/request", nested(kMaxJsonDepth)).body["code"],
              "PHONE_INVALID");
    EXPECT_EQ(
        s.send("POST", "/api/auth/desktop/otp/request", nested(kMaxJsonDepth + 1)).body["code"],
        "JSON_TOO_DEEP");
}

}  // namespace
}  // namespace velmora::service
