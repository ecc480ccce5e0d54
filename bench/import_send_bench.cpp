// import_send of 80 MiB (four 20 MiB files) through the whole command — checks, multipart body,
// token, the shared client — against a bare libcurl POST of the same body bytes, both to the
// same loopback HTTPS server in the same run. Also counts the large allocations the command
// makes, to show the body is built once and never copied.
#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auth_flow.h"
#include "credential.h"
#include "figure.h"
#include "https_test_server.h"
#include "multipart.h"
#include "scripted_api.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kLarge = 1 << 20;
std::atomic<bool> counting{false};
std::atomic<std::size_t> large_allocations{0};
std::atomic<std::size_t> large_bytes{0};

}  // namespace

// These replace the global forms with malloc and free on purpose; GCC, seeing a library
// delete inlined next to this free, takes them for a mismatched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (n >= kLarge && counting.load(std::memory_order_relaxed)) {
        ++large_allocations;
        large_bytes += n;
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}  // NOLINT

namespace {

const Json kRecord = {{"publicId", "imp-bench"},
                      {"status", "UPLOADED"},
                      {"createdAt", "2024-05-01T10:00:00Z"},
                      {"fileCount", 4}};

std::size_t ignore(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

void hold_files(testing::TestHost& host, const std::vector<SharedBytes>& files,
                std::vector<std::string>& tokens) {
    tokens.clear();
    host.files.imports.clear();
    const std::uint64_t generation = host.auth.session_generation.load();
    for (std::size_t i = 0; i < files.size(); ++i) {
        ImportHold hold;
        hold.name = "liste-" + std::to_string(i) + ".csv";
        hold.data = files[i];
        hold.kind = ImportKind::Csv;
        auto held = host.files.imports.insert(
            hold, generation, [&] { return host.auth.session_generation.load(); }, Clock::now(),
            random_hex);
        if (!held) std::abort();
        tokens.push_back(held->token);
    }
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<SharedBytes> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(std::make_shared<const std::string>(ImportHolds::kMaxFileBytes, 'a' + i));
    const std::size_t total = 4 * ImportHolds::kMaxFileBytes;

    // One run of rounds against `server`: raw libcurl and the command alternate, so a slow moment
    // of the machine is shared fairly; the first round warms.
    struct Figures {
        double raw_rate = 0, command_rate = 0, holding_ms = 0;
        std::size_t allocations = 0, allocated = 0, body_bytes = 0;
    };
    const auto measure = [&](testing::HttpsTestServer& server, std::atomic<std::size_t>& received,
                             int rounds) -> std::optional<Figures> {
        testing::TestHost host{testing::client_for(server, testing::test_base())};
        remember_access_token(host.auth, "bench-access", 3600);

        // The baseline sends the very bytes the command would send.
        std::vector<std::string> tokens;
        hold_files(host, files, tokens);
        std::vector<MultipartFile> parts;
        for (std::size_t i = 0; i < files.size(); ++i)
            parts.push_back(
                {"files", "liste-" + std::to_string(i) + ".csv", "text/csv", *files[i]});
        MultipartField fields[] = {{"clientRequestId", "imp-bench"}};
        const std::string boundary = *choose_boundary(fields, parts, random_hex);
        const std::string body = build_multipart(boundary, fields, parts);
        const std::string content_type = "Content-Type: " + multipart_content_type(boundary);

        CURL* curl = curl_easy_init();
        const std::string ca = testing::test_ca_pem();
        curl_blob blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_COPY};
        const std::string url = server.origin() + "/api/shop-data-import";
        curl_slist* headers = curl_slist_append(nullptr, content_type.c_str());
        headers = curl_slist_append(headers, "Authorization: Bearer bench-access");
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ignore);

        const Json args = {{"tokens", tokens}, {"clientRequestId", "imp-bench"}};
        std::vector<double> raw, command, holding;
        Figures out;
        out.body_bytes = body.size();
        for (int round = 0; round <= rounds; ++round) {
            auto start = Clock::now();
            if (curl_easy_perform(curl) != CURLE_OK || received != body.size()) std::abort();
            if (round > 0) raw.push_back(seconds_since(start));

            // Holding is the pick's work (each file is also searched once for the boundary
            // prefix there), done while the user picks files one by one; it is timed apart.
            Json call = args;
            start = Clock::now();
            hold_files(host, files, tokens);
            if (round > 0) holding.push_back(seconds_since(start));
            call["tokens"] = tokens;
            large_allocations = 0;
            large_bytes = 0;
            counting = true;
            start = Clock::now();
            auto answer = host.call("import_send", call);
            const double took = seconds_since(start);
            counting = false;
            if (!answer.ok() || received != body.size()) {
                std::fprintf(stderr, "import_send failed: %s\n", answer.error().dump().c_str());
                curl_slist_free_all(headers);
                curl_easy_cleanup(curl);
                return std::nullopt;
            }
            if (round > 0) command.push_back(took);
            out.allocations = large_allocations;
            out.allocated = large_bytes;
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        const double mib = total / 1048576.0;
        out.raw_rate = mib / median(raw);
        out.command_rate = mib / median(command);
        out.holding_ms = median(holding) * 1000;
        return out;
    };

    // Parts are parsed and dropped as they stream in, never stored.
    const auto receive = [](std::atomic<std::size_t>& received, auto on_bytes) {
        return [&received, on_bytes](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& read) {
            read([](const httplib::MultipartFormData&) { return true; },
                 [on_bytes](const char*, std::size_t n) {
                     on_bytes(n);
                     return true;
                 });
            received = std::stoull(req.get_header_value("Content-Length"));
            res.set_content(kRecord.dump(), "application/json");
        };
    };

    std::atomic<std::size_t> received{0};
    testing::HttpsTestServer server;
    server.routes().Post("/api/shop-data-import", receive(received, [](std::size_t) {}));
    server.start();
    constexpr int kRounds = 7;
    const auto loopback = measure(server, received, kRounds);
    if (!loopback) return 1;

    // The same upload to a server that takes the bytes as a fast real link would (64 KiB about
    // every 0.4 ms, some 160 MB/s): here the command's own work should hide behind the link.
    std::atomic<std::size_t> paced_received{0};
    testing::HttpsTestServer paced;
    paced.routes().Post(
        "/api/shop-data-import",
        receive(paced_received, [pending = std::make_shared<std::size_t>(0)](std::size_t n) {
            *pending += n;
            for (; *pending >= 64 * 1024; *pending -= 64 * 1024)
                std::this_thread::sleep_for(std::chrono::microseconds(400));
        }));
    paced.start();
    constexpr int kPacedRounds = 5;
    const auto link = measure(paced, paced_received, kPacedRounds);
    if (!link) return 1;

    const double mib = total / 1048576.0;
    const double raw_rate = loopback->raw_rate, command_rate = loopback->command_rate;
    const std::size_t allocations = loopback->allocations;
    std::printf(
        "import_send of %.0f MiB (medians of %d rounds): raw libcurl %.1f MiB/s, "
        "import_send %.1f MiB/s, ratio %.3f (goal >= 0.9)\n",
        mib, kRounds, raw_rate, command_rate, command_rate / raw_rate);
    std::printf(
        "import_send of %.0f MiB over a paced link (medians of %d rounds): raw libcurl %.1f "
        "MiB/s, import_send %.1f MiB/s, ratio %.3f\n",
        mib, kPacedRounds, link->raw_rate, link->command_rate, link->command_rate / link->raw_rate);
    std::printf("holding the four files (at pick time): %.1f ms\n", loopback->holding_ms);
    std::printf(
        "import_send allocations of 1 MiB or more: %zu, %.1f MiB in all (body %.1f MiB); "
        "peak RSS %.1f MiB\n",
        allocations, loopback->allocated / 1048576.0, loopback->body_bytes / 1048576.0,
        peak_rss_kib() / 1024.0);
    curl_global_cleanup();
    char value[64];
    std::snprintf(value, sizeof value, "%.2fx", command_rate / raw_rate);
    bench::figure("import_send 80 MiB over raw libcurl upload", value, ">= 0.90x",
                  bench::goal_of(command_rate / raw_rate >= 0.9));
    std::snprintf(value, sizeof value, "%zu", allocations);
    bench::figure("import_send allocations of 1 MiB or more", value, "1",
                  bench::goal_of(allocations == 1));
    std::snprintf(value, sizeof value, "%.2fx", link->command_rate / link->raw_rate);
    bench::figure("import_send 80 MiB over raw libcurl, paced link", value, "-", bench::Goal::None);
    // A missed goal is a figure, not a failure: bench-all reports it in its table.
    return 0;
}
