// api_get through the whole transport (policy check, token provider, the shared client,
// body checks) against a bare libcurl GET of the same URL on a kept-alive connection, both
// against the same loopback HTTPS server in the same run; and the stock search cost filter
// against the JSON check every read pays anyway.
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "credential.h"
#include "fetch_transport.h"
#include "https_test_server.h"
#include "json_syntax.h"
#include "scripted_api.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

std::string json_of_size(std::size_t bytes) {
    std::string out = "{\"items\":[";
    for (int i = 0; out.size() + 80 < bytes; ++i) {
        if (i) out += ',';
        out += "{\"publicId\":\"c" + std::to_string(i) +
               "\",\"name\":\"Yağ filtresi\",\"cost\":\"12.500000\",\"qty\":\"3.000\"}";
    }
    out += "]}";
    out.append(bytes > out.size() ? bytes - out.size() : 0, ' ');
    return out;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

template <class F>
double mean_ms(int rounds, F&& once) {
    once();  // warm: connection, TLS session
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) once();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;
}

void compare_get(testing::HttpsTestServer& server, testing::TestHost& host, const char* label,
                 const std::string& path, int rounds) {
    CURL* curl = curl_easy_init();
    const std::string ca = testing::test_ca_pem();
    curl_blob blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_COPY};
    const std::string url = server.origin() + path;
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const double raw = mean_ms(rounds, [&] {
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK) std::abort();
    });
    curl_easy_cleanup(curl);

    // The shared client alone separates its own cost from the transport's checks.
    HttpRequest request;
    request.url = testing::test_base() + path;
    request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer bench-access"}};
    const double client = mean_ms(rounds, [&] {
        if (!host.auth.http->send(request).ok()) std::abort();
    });
    const double transport = mean_ms(rounds, [&] {
        if (!api_read(host.auth, path, {}).ok()) std::abort();
    });
    std::printf("api_get %-5s raw libcurl %.3f ms, shared client %.3f ms, transport %.3f ms: "
                "+%.3f ms, ratio %.3f\n",
                label, raw, client, transport, transport - raw, transport / raw);
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string small = json_of_size(2 * 1024);
    const std::string large = json_of_size(1024 * 1024);
    const std::string search = json_of_size(2 * 1024 * 1024 - 64);

    testing::HttpsTestServer server;
    server.routes().Get("/api/customers", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(small, "application/json");
    });
    server.routes().Get("/api/stock/cards", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(large, "application/json");
    });
    server.start();

    testing::TestHost host{testing::client_for(server, testing::test_base())};
    remember_access_token(host.auth, "bench-access", 3600);

    compare_get(server, host, "2 KB", "/api/customers", 2000);
    compare_get(server, host, "1 MB", "/api/stock/cards", 100);

    const double validate = mean_ms(20, [&] {
        if (!is_json_text(search)) std::abort();
    });
    const double filter = mean_ms(20, [&] {
        if (!without_item_costs(search)) std::abort();
    });
    std::printf("stock search filter on %.1f MiB: %.2f ms; JSON validation alone %.2f ms; "
                "ratio %.2f\n",
                search.size() / 1048576.0, filter, validate, filter / validate);
    curl_global_cleanup();
    return 0;
}
