/*
 * Tests CurlHttpClient against a local HTTPS server that trusts a test CA. SetUp ignores SIGPIPE,
 * registers echo, redirect, big and slow routes, and waits until the server loop runs. Each test
 * then builds a client through client_trusting, which pins the user agent and lists the origins
 * where the test CA is trusted, and sends HttpRequest values built by get. The tests cover
 * methods, bodies, streamed bodies, redirects left unfollowed, the response size limit, per-origin
 * trust, transport failure kinds, refusal of non-HTTPS URLs and split headers, connection reuse
 * across threads, and the create error message.
 */
#include "curl_http_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "https_test_server.h"

namespace velmora {
namespace {

using testing::HttpsTestServer;

// A port that was free a moment ago and that nobody listens on.
int unused_port() {
    // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads it back.
    // Once the socket is closed nothing listens there, but another process could take the port.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // sin_port is in network byte order.
    return ntohs(addr.sin_port);
}

// Exact, case-sensitive match. The tests ask for lower-case names although the server sets mixed
// case, so the client hands names back in lower case. An absent header reads as "".
std::string header_of(const HttpResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return "";
}

class CurlHttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The slow handler answers a client that already gave up; the server's write must not
        // end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        // Echoes the caller's remote port (for the keep-alive check), the received Content-Length
        // (for streamed bodies), and method, user agent, content type and body joined by "|".
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Echo-Port", std::to_string(req.remote_port));
            res.set_header("X-Echo-Length", req.get_header_value("Content-Length"));
            res.set_content(req.method + "|" + req.get_header_value("User-Agent") + "|" +
                                req.get_header_value("Content-Type") + "|" + req.body,
                            "text/plain");
        };
        auto& r = server_.routes();
        r.Get("/echo", echo);
        r.Post("/echo", echo);
        r.Put("/echo", echo);
        r.Patch("/echo", echo);
        r.Delete("/echo", echo);
        // A 302 whose target exists, so a followed redirect would show up as a 200.
        r.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/echo");
        });
        // Exactly 1000 bytes, the reference size for the limit cases.
        r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1000, 'b'), "text/plain");
        });
        // Sleeps 2.5 s, longer than the 1 s timeout used against it.
        r.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            res.set_content("late", "text/plain");
        });
        server_.start();
        // A server stopped before its loop runs would never notice the stop.
        while (!server_.routes().is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // On a failed create the failure is recorded and null is returned.
    std::shared_ptr<CurlHttpClient> client_trusting(std::vector<std::string> origins) {
        auto c = CurlHttpClient::create(
            {"Velmora-Desktop/9.9.9 (Linux)", testing::test_ca_pem(), origins});
        EXPECT_TRUE(c.ok());
        return c.ok() ? c.value() : nullptr;
    }

    std::shared_ptr<CurlHttpClient> client() { return client_trusting({server_.origin()}); }

    // Same port under another host name, so trust can be tested per host.
    std::string origin_at(const std::string& host) const {
        return "https://" + host + ":" + std::to_string(server_.port());
    }

    // Only the URL is set; every other field keeps its HttpRequest default, which the tests rely
    // on to reach GET routes.
    HttpRequest get(const std::string& path) {
        HttpRequest r;
        r.url = server_.origin() + path;
        return r;
    }

    HttpsTestServer server_;
};

TEST_F(CurlHttpClientTest, SendsTheMethodBodyAndUserAgentAsGiven) {
    auto http = client();
    for (std::string method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        // GET is sent with an empty body; the others carry non-ASCII UTF-8 to show bytes pass
        // unchanged.
        const std::string body = method == "GET" ? "" : R"({"a":"ç"})";
        HttpRequest req = get("/echo");
        req.method = method;
        req.body = body;
        req.headers = {{"Content-Type", "application/json"}};
        auto r = http->send(req);
        ASSERT_TRUE(r.ok()) << method;
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, method + "|Velmora-Desktop/9.9.9 (Linux)|application/json|" + body);
        EXPECT_FALSE(r->body_over_limit);
        EXPECT_EQ(header_of(*r, "content-type"), "text/plain");
    }
}

// Hands the body out a few bytes at a time, as a body assembled while it is sent may.
class TrickleBody final : public StreamedBody {
  public:
    explicit TrickleBody(std::string text) : text_(std::move(text)) {}
    std::size_t size() const override { return text_.size(); }
    // Returns 1 + offset % 7 bytes at most: offset 0 gives 1 byte, offset 1 gives 2, offset 6
    // gives 7. The client must therefore call it many times and advance by what it got.
    std::string_view bytes_from(std::size_t offset, std::size_t max) override {
        return std::string_view(text_).substr(offset, std::min<std::size_t>(max, 1 + offset % 7));
    }

  private:
    std::string text_;
};

TEST_F(CurlHttpClientTest, SendsAStreamedBodyWithItsLengthEachTimeFromTheStart) {
    auto http = client();
    // The tail "son" shows up only if all 300003 bytes arrive in order.
    const std::string text = std::string(300'000, 'z') + "son";
    TrickleBody body(text);
    // The same body object is sent three times, so each send must start reading again at offset 0.
    for (std::string method : {"POST", "PUT", "POST"}) {
        HttpRequest req = get("/echo");
        req.method = method;
        req.streamed_body = &body;
        req.headers = {{"Content-Type", "text/csv"}};
        auto r = http->send(req);
        ASSERT_TRUE(r.ok()) << method;
        EXPECT_EQ(r->body, method + "|Velmora-Desktop/9.9.9 (Linux)|text/csv|" + text);
        // The server saw the size() value as Content-Length.
        EXPECT_EQ(header_of(*r, "x-echo-length"), std::to_string(text.size()));
    }
}

// The 302 and its Location come back as the response, not as an error.
TEST_F(CurlHttpClientTest, HandsARedirectBackWithoutFollowingIt) {
    auto r = client()->send(get("/moved"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->status, 302);
    EXPECT_EQ(header_of(*r, "location"), "/echo");
}

TEST_F(CurlHttpClientTest, ReadsAtMostOneByteBeyondTheLimit) {
    struct Case {
        std::size_t limit;
        std::size_t kept;
        bool over;
    };
    auto http = client();
    // Traces: a limit of 100 keeps 101 bytes and flags over, and 999 keeps 1000 and flags over. A
    // limit of 1000 keeps all 1000 with no flag, since one byte past the limit is enough to detect
    // overflow.
    for (Case c : {Case{100, 101, true}, Case{999, 1000, true}, Case{1000, 1000, false}}) {
        HttpRequest req = get("/big");
        req.max_response_bytes = c.limit;
        auto r = http->send(req);
        ASSERT_TRUE(r.ok()) << c.limit;
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body.size(), c.kept) << c.limit;
        EXPECT_EQ(r->body_over_limit, c.over) << c.limit;
    }
}

TEST_F(CurlHttpClientTest, TrustsTheExtraAuthorityOnlyForItsOrigins) {
    struct Case {
        std::vector<std::string> trusted;
        std::string host;
        bool passes;
    };
    const std::vector<Case> cases = {
        {{origin_at("127.0.0.1")}, "127.0.0.1", true},
        {{origin_at("localhost")}, "localhost", true},
        {{origin_at("LocalHost") + "/api/"}, "localhost", true},
        {{origin_at("localhost")}, "127.0.0.1", false},
        {{"https://127.0.0.1:1"}, "127.0.0.1", false},
        {{"http://127.0.0.1:" + std::to_string(server_.port())}, "127.0.0.1", false},
        {{}, "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        auto http = client_trusting(c.trusted);
        HttpRequest req;
        req.url = origin_at(c.host) + "/echo";
        auto r = http->send(req);
        ASSERT_EQ(r.ok(), c.passes) << c.host;
        if (!r.ok()) {
            EXPECT_EQ(r.error(), TransportFailure::Tls);
        }
    }
}

TEST_F(CurlHttpClientTest, FailsAsTransportFailures) {
    auto http = client();
    HttpRequest slow = get("/slow");
    // Shorter than the handler's 2.5 s sleep, so the client gives up first while the server still
    // writes, which SetUp's SIGPIPE setting survives.
    slow.timeout = std::chrono::seconds(1);
    auto late = http->send(slow);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), TransportFailure::Timeout);

    HttpRequest refused;
    // Nothing listens there, so the connection is refused and reported as Connect.
    refused.url = "https://127.0.0.1:" + std::to_string(unused_port()) + "/echo";
    auto nobody = http->send(refused);
    ASSERT_FALSE(nobody.ok());
    EXPECT_EQ(nobody.error(), TransportFailure::Connect);
}

TEST_F(CurlHttpClientTest, RefusesHeadersThatWouldSplitTheRequest) {
    HttpRequest req = get("/echo");
    // The CR LF would start a second header line; the request is refused as Other instead.
    req.headers = {{"Accept", "application/json\r\nX-Injected: 1"}};
    auto r = client()->send(req);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), TransportFailure::Other);
}

TEST_F(CurlHttpClientTest, SendsNothingButHttps) {
    // A plain listener that would answer anything: the refusal must come before a connection.
    httplib::Server plain;
    // Counts requests that reach the plain server, proving that every refusal happens before any
    // connection.
    std::atomic<int> reached{0};
    plain.Get("/echo", [&](const httplib::Request&, httplib::Response& res) {
        ++reached;
        res.set_content("plain", "text/plain");
    });
    // The port is picked and bound first, so the URL is known before the loop runs on its own
    // thread.
    const int plain_port = plain.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { plain.listen_after_bind(); });
    while (!plain.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string at = "127.0.0.1:" + std::to_string(plain_port) + "/echo";

    auto http = client();
    const std::vector<std::string> refused = {
        "http://" + at, "HTTP://" + at, "ftp://" + at, "file:///etc/hostname", at, ""};
    for (const std::string& url : refused) {
        HttpRequest req;
        req.url = url;
        auto r = http->send(req);
        ASSERT_FALSE(r.ok()) << url;
        EXPECT_EQ(r.error(), TransportFailure::Other) << url;
    }
    EXPECT_EQ(reached.load(), 0);
    // The refusals leave the client usable for a proper HTTPS request.
    EXPECT_TRUE(http->send(get("/echo")).ok());

    // stop ends listen_after_bind, so the join returns.
    plain.stop();
    serving.join();
}

TEST_F(CurlHttpClientTest, ServesManyThreadsAndKeepsConnectionsAlive) {
    auto http = client();
    auto first = http->send(get("/echo"));
    auto second = http->send(get("/echo"));
    ASSERT_TRUE(first.ok() && second.ok());
    // The same remote port on both echoes shows the second request reused the first connection.
    EXPECT_EQ(header_of(*first, "x-echo-port"), header_of(*second, "x-echo-port"));

    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    // Six threads send fifteen POSTs each with distinct bodies through one client; all 90 must
    // come back with their own body.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                const std::string body = std::to_string(t) + "-" + std::to_string(i);
                HttpRequest req = get("/echo");
                req.method = "POST";
                req.body = body;
                auto r = http->send(req);
                if (r.ok() && r->body.ends_with("|" + body)) ++good;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), 6 * 15);
}

TEST(CurlHttpClientCreate, FailsWithTheStartUpMessage) {
    // A PEM that does not parse and an origin that is not a URL both give the same fixed start-up
    // message.
    auto bad_pem = CurlHttpClient::create({"ua", "not a certificate", {"https://localhost:8443"}});
    ASSERT_FALSE(bad_pem.ok());
    EXPECT_EQ(bad_pem.error(), "Velmora HTTP client could not be built");
    auto bad_origin = CurlHttpClient::create({"ua", "", {"::not a url::"}});
    ASSERT_FALSE(bad_origin.ok());
    EXPECT_EQ(bad_origin.error(), "Velmora HTTP client could not be built");
    EXPECT_EQ(desktop_user_agent(), "Velmora-Desktop/0.3.0 (Linux)");
}

}  // namespace
}  // namespace velmora
