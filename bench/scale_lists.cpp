// Every list and search route the screens read, at ten years of a busy workshop against the same
// route on the sample workshop of a first start, one request at a time over loopback TLS.
// The decade is made once by `velmora-service seed-scale` and kept in /tmp keyed by seed and
// scale (VELMORA_SCALE, default 1; VELMORA_SCALE_REQUESTS, default 30 per route).
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "figure.h"

namespace {

// The p95 limit in milliseconds for the decade runs; it is used both for each route's own figure
// and for the count of routes over their goal.
constexpr double kGoalMs = 50.0;
constexpr const char* kOwner = "+905320001101";
// The seed goes to seed-scale and into the decade directory's name, so data made with one seed is
// never reused for another.
constexpr const char* kSeed = "1";

// The folder holding the development CA certificate: VELMORA_DEV_HOME when it is set and
// non-empty, otherwise a fixed folder under HOME.
std::string dev_home() {
    if (const char* d = std::getenv("VELMORA_DEV_HOME"); d && *d) return d;
    return std::string(std::getenv("HOME")) + "/.local/share/velmora-dev";
}

// An unset and an empty variable both give the fallback, so VELMORA_SCALE= behaves as if it were
// not set at all.
std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Keep-alive lets all of a run's requests share one verified TLS connection, so the handshake is
// paid once and not inside each timed request; the 60-second read timeout leaves room for slow
// lists on the decade data.
std::unique_ptr<httplib::SSLClient> client(int port) {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    c->set_ca_cert_path((dev_home() + "/ca.pem").c_str());
    c->enable_server_certificate_verification(true);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_read_timeout(60);
    return c;
}

// Runs the service as a child on a data directory and an OS-chosen port, and stops it on
// destruction; port() stays 0 when startup failed, and callers must check that before sending
// anything.
class Service {
  public:
    explicit Service(const std::string& dir) {
        int fds[2];
        // If the pipe cannot be made, pid_ stays -1 and port_ stays 0, so the destructor has
        // nothing to stop.
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        // The child sends its stdout into the pipe and becomes the service binary; if exec fails
        // it exits with 127, the parent reads end of file, and port_ stays 0.
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(VELMORA_SERVICE_BINARY, "velmora-service", "--data-dir", dir.c_str(),
                    "--listen", "127.0.0.1:0", "--fixed-otp", "246810",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = ::fdopen(fds[0], "r");
        char line[512];
        while (port_ == 0 && std::fgets(line, sizeof line, out_)) {
            const std::string s = line;
            if (auto at = s.find("listening on https://127.0.0.1:"); at != std::string::npos)
                port_ = std::stoi(s.substr(at + 31));
        }
        // The remaining output is read and thrown away on a thread, so the service never blocks
        // writing its log to a full pipe; the thread ends when the child's write end closes.
        drain_ = std::thread([f = out_] {
            char buf[65536];
            while (std::fread(buf, 1, sizeof buf, f) > 0) {
            }
        });
    }
    // The child is terminated and reaped before the drain thread is joined, because that thread
    // only sees end of file once the child has exited; joining first would hang.
    ~Service() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (drain_.joinable()) drain_.join();
        if (out_) std::fclose(out_);
    }
    int port() const { return port_; }

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    std::thread drain_;
    int port_ = 0;
};

// Asks for a code, then verifies with the code the service was started with; only the verify
// answer is checked, and an empty token means sign-in failed.
std::string sign_in(httplib::SSLClient& c) {
    c.Post("/api/auth/desktop/otp/request", R"({"phone":"+905320001101"})", "application/json");
    auto v = c.Post("/api/auth/desktop/otp/verify", R"({"code":"246810","phone":"+905320001101"})",
                    "application/json");
    if (!v || v->status != 200) return {};
    return nlohmann::json::parse(v->body)["accessToken"].get<std::string>();
}

struct Route {
    std::string name;  // the path with its placeholders, as shown
    // The request path with query, which may still hold {customer} or {card} until fill replaces
    // them.
    std::string path;
};

// Ids the detail lists need, taken from the shop's own answers.
std::map<std::string, std::string> ids_of(httplib::SSLClient& c, const httplib::Headers& h) {
    std::map<std::string, std::string> ids;
    // Prefers a customer with a balance; if the list is empty or the call fails, the next step
    // takes the first customer of an unfiltered list.
    if (auto r = c.Get("/api/customers?limit=100&hasBalance=true", h); r && r->status == 200) {
        const auto j = nlohmann::json::parse(r->body);
        if (!j.empty()) ids["{customer}"] = j[0]["publicId"].get<std::string>();
    }
    if (ids.count("{customer}") == 0)
        if (auto r = c.Get("/api/customers?limit=1", h); r && r->status == 200) {
            const auto j = nlohmann::json::parse(r->body);
            if (!j.empty()) ids["{customer}"] = j[0]["publicId"].get<std::string>();
        }
    if (auto r = c.Get("/api/stock/cards?limit=1&sortBy=name&sortOrder=asc", h);
        r && r->status == 200) {
        const auto j = nlohmann::json::parse(r->body);
        // The stock answer is read as an object, and the first element of an array member gives
        // the card id; if several members are non-empty arrays, the last one visited wins.
        for (const auto& [k, v] : j.items())
            if (v.is_array() && !v.empty()) ids["{card}"] = v[0]["publicId"].get<std::string>();
    }
    // An id that could not be found is simply absent, and its placeholder stays in the path.
    return ids;
}

// Replaces only the first occurrence of each known placeholder; with no {customer} id,
// "/api/customers/{customer}/account" goes out unchanged and its non-200 answer is counted as a
// failed route.
std::string fill(std::string path, const std::map<std::string, std::string>& ids) {
    for (const auto& [k, v] : ids)
        if (auto at = path.find(k); at != std::string::npos) path.replace(at, k.size(), v);
    return path;
}

// status holds the last HTTP status seen, or -1 when no response came; p50 and p95 stay 0 unless
// every request answered 200.
struct Timing {
    double p50 = 0, p95 = 0;
    int status = 0;
};

Timing measure(httplib::SSLClient& c, const httplib::Headers& h, const std::string& path,
               int requests) {
    Timing t;
    std::vector<double> ms;
    // The first three requests are sent but not timed, so connection and first-touch costs stay
    // out of the percentiles; with 30 requests, 33 are sent and 30 are kept.
    for (int i = 0; i < requests + 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        auto r = c.Get(path, h);
        const auto t1 = std::chrono::steady_clock::now();
        // Stops at the first missing response or non-200 status, leaving the percentiles at 0;
        // main then reports the route as failed.
        if (!r) {
            t.status = -1;
            return t;
        }
        t.status = r->status;
        if (r->status != 200) return t;
        if (i >= 3) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    // main passes at least 20 requests, so ms is never empty here; with 30 samples, p50 is ms[15]
    // and p95 is ms[28] (30*95/100 = 28), and the min keeps the index inside the vector.
    std::sort(ms.begin(), ms.end());
    t.p50 = ms[ms.size() / 2];
    t.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    return t;
}

// Starts a fresh service on dir, signs in, looks up ids and times each route in order over one
// connection; a start or sign-in failure clears ok and returns an empty map, and the service stops
// when svc leaves scope.
std::map<std::string, Timing> run_all(const std::string& dir, const std::vector<Route>& routes,
                                      int requests, bool& ok) {
    std::map<std::string, Timing> out;
    Service svc(dir);
    if (svc.port() == 0) {
        std::fprintf(stderr, "scale_lists: the service did not start on %s\n", dir.c_str());
        ok = false;
        return out;
    }
    auto c = client(svc.port());
    const auto token = sign_in(*c);
    if (token.empty()) {
        std::fprintf(stderr, "scale_lists: sign-in failed on %s\n", dir.c_str());
        ok = false;
        return out;
    }
    const httplib::Headers h{{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};
    const auto ids = ids_of(*c, h);
    for (const auto& r : routes) out[r.name] = measure(*c, h, fill(r.path, ids), requests);
    return out;
}

bool seed_decade(const std::string& dir, const std::string& scale) {
    // The marker file is written only after seed-scale exits with 0, so an interrupted seeding
    // leaves no marker, and the next run wipes the directory and seeds again.
    if (std::filesystem::exists(dir + "/seeded")) return true;
    std::filesystem::remove_all(dir);
    std::printf("scale_lists: seeding the decade into %s (once; kept for later runs)\n",
                dir.c_str());
    std::fflush(stdout);
    // The binary path and the directory are wrapped in single quotes for the shell.
    const std::string cmd = std::string("'") + VELMORA_SERVICE_BINARY +
                            "' seed-scale --data-dir '" + dir + "' --seed " + kSeed +
                            " --shops 3 --scale " + scale;
    if (std::system(cmd.c_str()) != 0) return false;
    std::FILE* f = std::fopen((dir + "/seeded").c_str(), "w");
    if (f) std::fclose(f);
    return true;
}

}  // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string scale = env_or("VELMORA_SCALE", "1");
    // At least 20 timed requests per route; a value that is not a number makes atoi return 0,
    // which also gives 20.
    const int requests = std::max(20, std::atoi(env_or("VELMORA_SCALE_REQUESTS", "30").c_str()));
    const std::string decade =
        "/tmp/velmora-decade-v1-seed" + std::string(kSeed) + "-scale" + scale;
    if (!seed_decade(decade, scale)) {
        std::fprintf(stderr, "scale_lists: seeding failed\n");
        return 1;
    }
    // A new empty data directory for the comparison run; it is removed after both runs.
    char tmpl[] = "/tmp/velmora-bench-empty.XXXXXX";
    const std::string empty = ::mkdtemp(tmpl);

    // Each name is the key into both result maps, so two routes with the same name would share one
    // Timing.
    const std::vector<Route> routes = {
        {"customers", "/api/customers?limit=100&includeVehicles=true"},
        {"customers search name", "/api/customers?search=y%C4%B1lmaz&limit=100"},
        {"customers search phone", "/api/customers?search=0532&limit=100"},
        {"customers with balance", "/api/customers?hasBalance=true&limit=100"},
        {"customers by vehicle count",
         "/api/customers?sortBy=vehicleCount&sortOrder=desc&limit=100"},
        {"receivables summary", "/api/customers/receivables-summary"},
        {"customer account", "/api/customers/{customer}/account"},
        {"customer open jobs", "/api/customers/{customer}/open-jobs"},
        {"customer vehicles", "/api/customers/{customer}/vehicles"},
        {"vehicles", "/api/vehicles?limit=100&withLastService=true"},
        {"vehicles search plate", "/api/vehicles?search=34a&limit=100"},
        {"vehicles by owner", "/api/vehicles?sortBy=owner&sortOrder=asc&limit=100"},
        {"service records", "/api/service-records?limit=100"},
        {"service records open", "/api/service-records?status=IN_PROGRESS&limit=100"},
        {"service records done", "/api/service-records?status=COMPLETED&limit=100"},
        {"service records search", "/api/service-records?search=clio&limit=100"},
        {"service records page 20",
         "/api/service-records?includeCancelled=true&limit=100&offset=2000"},
        {"service records with part jobs", "/api/service-records?includeKinds=PART_JOB&limit=100"},
        {"part types recent", "/api/service-records/part-types/recent"},
        {"quotes", "/api/quotes"},
        {"quotes waiting", "/api/quotes?tab=waiting"},
        {"quotes search", "/api/quotes?search=kaya"},
        {"stock cards", "/api/stock/cards?limit=50&includeCost=true"},
        {"stock cards search", "/api/stock/cards?q=filtre&limit=50&includeCost=true"},
        {"stock cards low", "/api/stock/cards?status=LOW&limit=50&includeCost=true"},
        {"stock summary", "/api/stock/summary"},
        {"stock search", "/api/stock/search?q=balata"},
        {"stock movements recent", "/api/stock/movements/recent?limit=50"},
        {"stock card movements", "/api/stock/cards/{card}/movements?limit=50"},
        {"stock card usages", "/api/stock/cards/{card}/usages?limit=50"},
        {"stock card purchases", "/api/stock/cards/{card}/purchases?limit=50"},
        {"outstanding payments", "/api/outstanding-payments?limit=100"},
        {"outstanding with part jobs", "/api/outstanding-payments?limit=100&includeKinds=PART_JOB"},
        {"finance activity", "/api/financial-management/activity?period=ALL_TIME&limit=50"},
        {"finance activity month", "/api/financial-management/activity?period=THIS_MONTH&limit=50"},
        {"finance activity search",
         "/api/financial-management/activity?period=ALL_TIME&limit=50&q=kaya"},
        {"vehicle ledger", "/api/financial-analytics/vehicles?period=THIS_YEAR"},
        {"monthly series", "/api/financial-management/monthly-series?year=2026"},
        {"expenses", "/api/shop-expenses?period=ALL_TIME&family=ALL&limit=50"},
        {"expenses search", "/api/shop-expenses?period=ALL_TIME&family=ALL&limit=50&q=at%C3%B6lye"},
        {"maintenance active", "/api/maintenance-periods?scope=active&limit=100"},
        {"maintenance history", "/api/maintenance-periods?scope=history&limit=100"},
        {"notifications", "/api/notifications"},
        {"members", "/api/shop/members"},
        {"attendance today", "/api/attendance/today"},
        {"personnel analytics", "/api/personnel-analytics?period=THIS_MONTH"},
        {"action counts", "/api/action-counts"},
        {"incomplete work", "/api/incomplete-work"},
    };

    bool ok = true;
    std::printf("scale_lists: %d requests per route, one at a time, loopback TLS, scale %s\n",
                requests, scale.c_str());
    std::fflush(stdout);
    const auto big = run_all(decade, routes, requests, ok);
    // The empty-shop run happens only if the decade run succeeded; otherwise small stays empty and
    // main returns before reading it.
    const auto small = ok ? run_all(empty, routes, requests, ok) : decltype(big){};
    std::filesystem::remove_all(empty);
    if (!ok) return 1;

    std::printf("%-32s %9s %9s %9s %9s %8s\n", "route", "p50 ms", "p95 ms", "empty p50",
                "empty p95", "p95 x");
    int over = 0, failed = 0;
    double worst = 0;
    std::string worst_name;
    for (const auto& r : routes) {
        const Timing& a = big.at(r.name);
        const Timing& b = small.at(r.name);
        if (a.status != 200 || b.status != 200) {
            std::printf("%-32s answered %d (decade) / %d (empty): %s\n", r.name.c_str(), a.status,
                        b.status, r.path.c_str());
            ++failed;
            continue;
        }
        // Decade p95 over empty-shop p95, or 0 when the empty p95 is 0; for example 12.0 ms over
        // 3.0 ms prints 4.0x.
        const double ratio = b.p95 > 0 ? a.p95 / b.p95 : 0;
        std::printf("%-32s %9.2f %9.2f %9.2f %9.2f %7.1fx\n", r.name.c_str(), a.p50, a.p95, b.p50,
                    b.p95, ratio);
        char value[96], name[128];
        std::snprintf(value, sizeof value, "p95 %.1f ms (%.1fx the empty shop)", a.p95, ratio);
        std::snprintf(name, sizeof name, "lists at ten years: %s", r.name.c_str());
        velmora::bench::figure(name, value, "p95 <= 50 ms",
                               velmora::bench::goal_of(a.p95 <= kGoalMs));
        if (a.p95 > kGoalMs) ++over;
        if (a.p95 > worst) {
            worst = a.p95;
            worst_name = r.name;
        }
    }
    char value[128];
    // Failed routes are left out of the total, so 48 routes with 2 failures read "n of 46".
    std::snprintf(value, sizeof value, "%d of %zu over 50 ms; slowest %s at %.1f ms", over,
                  routes.size() - failed, worst_name.c_str(), worst);
    velmora::bench::figure("lists at ten years: routes over their p95 goal", value, "0",
                           velmora::bench::goal_of(over == 0));
    // Only a failed route makes the exit code 1; routes over their goal show up in the figures but
    // leave the exit code at 0.
    return failed == 0 ? 0 : 1;
}
