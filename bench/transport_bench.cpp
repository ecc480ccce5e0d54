// api_get through the whole transport (policy check, token provider, the shared client,
// body checks) against a bare libcurl GET of the same URL on a kept-alive connection, both
// against the same loopback HTTPS server in the same run; and the stock search cost filter
// against the JSON check every read pays anyway.
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "credential.h"
#include "fetch_transport.h"
#include "figure.h"
#include "https_test_server.h"
#include "json_syntax.h"
#include "scripted_api.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

// With `sorted_keys`, in the canonical form the service writes its answers in.
std::string json_of_size(std::size_t bytes, bool sorted_keys = false) {
    std::string out = "{\"items\":[";
    for (int i = 0; out.size() + 80 < bytes; ++i) {
        if (i) out += ',';
        const std::string id = "\"publicId\":\"c" + std::to_string(i) + "\"";
        out +=
            sorted_keys
                ? "{\"cost\":\"12.500000\",\"name\":\"Yağ filtresi\"," + id + ",\"qty\":\"3.000\"}"
                : "{" + id + ",\"name\":\"Yağ filtresi\",\"cost\":\"12.500000\",\"qty\":\"3.000\"}";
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

// The median of each of `runs`, taken in turns, so that a busy moment of the machine falls on
// all of them alike.
template <std::size_t N>
std::array<double, N> interleaved_median_ms(int rounds,
                                            const std::array<std::function<void()>, N>& runs) {
    for (const auto& run : runs) run();  // warm: connection, TLS session
    std::array<std::vector<double>, N> times;
    for (int i = 0; i < rounds; ++i)
        for (std::size_t k = 0; k < N; ++k) {
            const auto start = Clock::now();
            runs[k]();
            times[k].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    std::array<double, N> medians{};
    for (std::size_t k = 0; k < N; ++k) {
        auto middle = times[k].begin() + static_cast<std::ptrdiff_t>(times[k].size() / 2);
        std::nth_element(times[k].begin(), middle, times[k].end());
        medians[k] = *middle;
    }
    return medians;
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
    // The shared client alone separates its own cost from the transport's checks.
    HttpRequest request;
    request.url = testing::test_base() + path;
    request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer bench-access"}};
    const auto [raw, client, transport] =
        interleaved_median_ms<3>(rounds, {[&] {
                                              body.clear();
                                              if (curl_easy_perform(curl) != CURLE_OK) std::abort();
                                          },
                                          [&] {
                                              if (!host.auth.http->send(request).ok()) std::abort();
                                          },
                                          [&] {
                                              if (!api_read(host.auth, path, {}).ok()) std::abort();
                                          }});
    curl_easy_cleanup(curl);
    std::printf(
        "api_get %-5s raw libcurl %.3f ms, shared client %.3f ms, transport %.3f ms: "
        "+%.3f ms, ratio %.3f\n",
        label, raw, client, transport, transport - raw, transport / raw);
    char name[64], value[64];
    std::snprintf(name, sizeof name, "api_get %s over raw libcurl", label);
    if (std::string(label) == "2 KB") {
        std::snprintf(value, sizeof value, "+%.3f ms", transport - raw);
        bench::figure(name, value, "<= +0.3 ms", bench::goal_of(transport - raw <= 0.3));
    } else {
        std::snprintf(value, sizeof value, "%.2fx", transport / raw);
        bench::figure(name, value, "<= 1.10x", bench::goal_of(transport / raw <= 1.10));
    }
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

    // The same megabyte arriving as over a real link (16 KiB pieces about 100 µs apart), where
    // the answer is checked while it arrives: what the check still adds after the last byte,
    // against what checking it whole after the transfer would add.
    testing::HttpsTestServer paced;
    paced.routes().Get("/api/stock/cards", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(large.size(), "application/json",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     const std::size_t n =
                                         std::min<std::size_t>(16 * 1024, large.size() - offset);
                                     std::this_thread::sleep_for(std::chrono::microseconds(100));
                                     return sink.write(large.data() + offset, n);
                                 });
    });
    paced.start();
    testing::TestHost paced_host{testing::client_for(paced, testing::test_base())};
    remember_access_token(paced_host.auth, "bench-access", 3600);
    HttpRequest paced_request;
    paced_request.url = testing::test_base() + "/api/stock/cards";
    paced_request.headers = {{"Accept", "application/json"},
                             {"Authorization", "Bearer bench-access"}};
    const auto [paced_client, paced_transport] = interleaved_median_ms<2>(
        40, {[&] {
                 if (!paced_host.auth.http->send(paced_request).ok()) std::abort();
             },
             [&] {
                 if (!api_read(paced_host.auth, "/api/stock/cards", {}).ok()) std::abort();
             }});
    const double whole_check = mean_ms(40, [&] {
        if (!is_json_text(large)) std::abort();
    });
    std::printf(
        "api_get 1 MB paced: shared client %.3f ms, transport %.3f ms: +%.3f ms "
        "(a check after the transfer: +%.3f ms)\n",
        paced_client, paced_transport, paced_transport - paced_client, whole_check);
    {
        char value[64];
        std::snprintf(value, sizeof value, "%+.3f ms", paced_transport - paced_client);
        bench::figure("api_get 1 MB paced link over the shared client", value, "-",
                      bench::Goal::None);
    }

    const double validate = mean_ms(20, [&] {
        if (!is_json_text(search)) std::abort();
    });
    // The service's own answers are canonical and have their costs cut out of the text; any
    // other form is parsed whole and written again.
    const std::string canonical_search = json_of_size(2 * 1024 * 1024 - 64, true);
    const double filter_canonical = mean_ms(20, [&] {
        if (!without_item_costs(canonical_search)) std::abort();
    });
    const double filter = mean_ms(20, [&] {
        if (!without_item_costs(search)) std::abort();
    });
    std::printf(
        "stock search filter on %.1f MiB: canonical answer %.2f ms, other answer %.2f ms; "
        "JSON validation alone %.2f ms; ratios %.2f and %.2f\n",
        search.size() / 1048576.0, filter_canonical, filter, validate, filter_canonical / validate,
        filter / validate);
    curl_global_cleanup();
    return 0;
}
