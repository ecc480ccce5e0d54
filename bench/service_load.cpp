// Load on the local service over loopback TLS: 32 kept-alive connections for about 30 seconds.
// The baseline is an unknown path, answered without storage or token checks, so the ratios show
// what sign-in checks and SQLite reads add on top of TLS and HTTP.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "figure.h"

namespace {

constexpr int kConnections = 32;
// Each of the three phases runs this long, so a full run takes about 30 seconds; rps divides by
// this fixed length, not by the measured time.
constexpr auto kPhase = std::chrono::seconds(10);

// errors counts requests without the expected status; requests counts every timed request, whether
// it succeeded or not.
struct Figures {
    double rps = 0;
    double p50_ms = 0;
    double p99_ms = 0;
    long errors = 0;
    long requests = 0;
};

std::string dev_home() {
    if (const char* d = std::getenv("VELMORA_DEV_HOME"); d && *d) return d;
    return std::string(std::getenv("HOME")) + "/.local/share/velmora-dev";
}

std::unique_ptr<httplib::SSLClient> client(int port) {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    c->set_ca_cert_path((dev_home() + "/ca.pem").c_str());
    c->enable_server_certificate_verification(true);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_read_timeout(10);
    return c;
}

// Each connection gets its own thread and client and sends requests back to back until the shared
// deadline; every thread writes only its own latency vector, so only the error counter needs to be
// atomic, and failed requests are still timed.
Figures run_phase(int port, const std::string& path, const std::string& token, int expected) {
    std::vector<std::vector<double>> latencies(kConnections);
    std::atomic<long> errors{0};
    const auto end = std::chrono::steady_clock::now() + kPhase;
    std::vector<std::thread> threads;
    for (int i = 0; i < kConnections; ++i) {
        threads.emplace_back([&, i] {
            auto c = client(port);
            const httplib::Headers h{{"Authorization", "Bearer " + token},
                                     {"Accept", "application/json"}};
            while (std::chrono::steady_clock::now() < end) {
                const auto t0 = std::chrono::steady_clock::now();
                auto r = c->Get(path, h);
                const auto t1 = std::chrono::steady_clock::now();
                if (!r || r->status != expected) ++errors;
                latencies[i].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
        });
    }
    for (auto& t : threads) t.join();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    Figures f;
    f.requests = static_cast<long>(all.size());
    f.errors = errors;
    f.rps = all.size() / std::chrono::duration<double>(kPhase).count();
    if (!all.empty()) {
        f.p50_ms = all[all.size() / 2];
        // On the merged, sorted times; with 10000 samples, p50 is all[5000] and p99 is all[9900].
        f.p99_ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return f;
}

// The service's own CPU time so far (user and system), in seconds: on a machine shared with
// other work the request rate follows the load, while the CPU each answer costs does not.
double cpu_seconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The search runs from the last ')' because the process name in parentheses may itself hold
    // spaces or ')'; close + 2 skips the ") " before the state field.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    // Clock ticks are turned into seconds with the system tick rate; 250 ticks at 100 per second
    // give 2.5 s.
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    char tmpl[] = "/tmp/velmora-bench.XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl(VELMORA_SERVICE_BINARY, "velmora-service", "--data-dir", dir.c_str(), "--listen",
                "127.0.0.1:0", "--fixed-otp", "246810", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    int port = 0;
    char line[512];
    while (port == 0 && std::fgets(line, sizeof line, out)) {
        const std::string s = line;
        if (auto at = s.find("listening on https://127.0.0.1:"); at != std::string::npos)
            port = std::stoi(s.substr(at + 31));
    }
    // The request log must keep flowing or the service would block on a full pipe.
    std::thread drain([out] {
        char buf[65536];
        while (std::fread(buf, 1, sizeof buf, out) > 0) {
        }
    });
    // rc stays 1 when the service does not start or sign-in fails.
    int rc = 1;
    if (port == 0) {
        std::fprintf(
            stderr,
            "service_load: the service did not start (run scripts/setup for the certificate)\n");
    } else {
        auto c = client(port);
        c->Post("/api/auth/desktop/otp/request", R"({"phone":"+905320001101"})",
                "application/json");
        auto v = c->Post("/api/auth/desktop/otp/verify",
                         R"({"code":"246810","phone":"+905320001101"})", "application/json");
        const auto token = v && v->status == 200
                               ? nlohmann::json::parse(v->body)["accessToken"].get<std::string>()
                               : std::string();
        if (token.empty()) {
            std::fprintf(stderr, "service_load: sign-in failed\n");
        } else {
            std::printf("service_load: %d connections, %lds per phase, loopback TLS\n",
                        kConnections, static_cast<long>(kPhase.count()));
            // CPU is sampled only around the first two phases, so the differences give per-answer
            // CPU for the unknown path and for auth/me only.
            const double cpu0 = cpu_seconds(pid);
            const auto base = run_phase(port, "/api/not-a-route", token, 404);
            const double cpu1 = cpu_seconds(pid);
            const auto me = run_phase(port, "/api/auth/me", token, 200);
            const double cpu2 = cpu_seconds(pid);
            const auto list =
                run_phase(port, "/api/customers?limit=100&includeVehicles=true", token, 200);
            std::printf("%-34s %9s %8s %8s %7s %9s\n", "phase", "req/s", "p50 ms", "p99 ms",
                        "errors", "vs base");
            auto row = [&](const char* name, const Figures& f) {
                std::printf("%-34s %9.0f %8.2f %8.2f %7ld %8.2fx\n", name, f.rps, f.p50_ms,
                            f.p99_ms, f.errors, base.rps > 0 ? f.rps / base.rps : 0.0);
            };
            row("baseline: unknown path (404)", base);
            row("GET /api/auth/me", me);
            row("GET /api/customers (100, vehicles)", list);
            char value[64];
            std::snprintf(value, sizeof value, "%.0f req/s, p99 %.2f ms", list.rps, list.p99_ms);
            velmora::bench::figure("service: customer list of 100 with vehicles", value, "-",
                                   velmora::bench::Goal::None);
            std::snprintf(value, sizeof value, "%.2fx", base.rps > 0 ? list.rps / base.rps : 0.0);
            velmora::bench::figure("service: customer list over an unknown path", value, "-",
                                   velmora::bench::Goal::None);
            // A signed-in read costs little more than TLS and HTTP when the token check is cheap.
            const double me_ratio = base.rps > 0 ? me.rps / base.rps : 0.0;
            std::snprintf(value, sizeof value, "%.2fx (%.0f req/s, p99 %.2f ms)", me_ratio, me.rps,
                          me.p99_ms);
            velmora::bench::figure("service: auth/me over an unknown path", value, ">= 0.8x",
                                   velmora::bench::goal_of(me_ratio >= 0.8));
            // The service's CPU per answer, which the machine's other work does not move much.
            const double base_us = base.requests > 0 ? (cpu1 - cpu0) * 1e6 / base.requests : 0;
            const double me_us = me.requests > 0 ? (cpu2 - cpu1) * 1e6 / me.requests : 0;
            // The ratio in parentheses is unknown-path cost over auth/me cost, so a value below 1
            // means auth/me costs more.
            std::snprintf(value, sizeof value, "%.0f us (unknown path %.0f us, %.2fx)", me_us,
                          base_us, me_us > 0 ? base_us / me_us : 0.0);
            velmora::bench::figure("service: CPU per auth/me answer", value, "-",
                                   velmora::bench::Goal::None);
            // The run fails if any phase saw a missing answer or an unexpected status.
            rc = base.errors + me.errors + list.errors == 0 ? 0 : 1;
            if (rc) std::printf("service_load: FAILED, some requests did not get their answer\n");
        }
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // Joined only after waitpid, once the child's end of the pipe has closed and the drain thread
    // has read end of file.
    drain.join();
    std::fclose(out);
    // The temporary data directory is removed whatever the outcome.
    std::filesystem::remove_all(dir);
    return rc;
}
