// The request policy's cost against what a request costs anyway. The write check of a 10 KB
// body is set against parsing the same text with nlohmann::json alone (target: at most 1.5
// times); the read check of a typical list path with three query pairs against concatenating
// the same URL by hand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "build_config.h"
#include "figure.h"
#include "http_policy.h"

namespace {

using namespace velmora;

const std::string kBase(build::kActiveApiBase);
const std::string kCompletePath = "/api/service-records/sr_4f2a9c/complete";

// A service completion with enough lines to weigh about 10 KB, keys in the order a UI writes
// them (not sorted), with Turkish text and escapes as real bodies carry.
std::string completion_body() {
    Json body;
    body["expectedUpdatedAt"] = "2025-01-31T10:00:00.000Z";
    body["completionClientRequestId"] = "complete-4b8f2c1e-9a7d-4e3b-8c6f-1d2e3f4a5b6c";
    body["serviceCategory"] = "PERIODIC_MAINTENANCE";
    body["laborChargeCents"] = 150000;
    body["laborDiscountCents"] = 0;
    Json items = Json::array();
    for (int i = 0; items.dump().size() < 9800; ++i) {
        Json item;
        item["title"] = "Yağ filtresi \"orijinal\" #" + std::to_string(i);
        item["quantity"] = "2.000";
        item["unitAmountCents"] = 45990 + i;
        item["lineKind"] = "PART";
        item["partSource"] = "STOCK";
        item["unit"] = "ADET";
        item["stockCardPublicId"] = "sc_" + std::to_string(100000 + i);
        item["stockQuantity"] = "2.000";
        item["priceIncludesVat"] = true;
        item["vatRateBps"] = 2000;
        items.push_back(item);
    }
    body["items"] = items;
    return body.dump();
}

const std::string& body_text() {
    static const std::string text = completion_body();
    return text;
}

void BM_ParseBodyAlone(benchmark::State& state) {
    for (auto _ : state) {
        CanonicalJson parsed = CanonicalJson::parse(body_text());
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body_text().size()));
}
BENCHMARK(BM_ParseBodyAlone);

void BM_WriteCheck(benchmark::State& state) {
    // The command layer hands the check an already parsed value.
    const Json body = Json::parse(body_text());
    for (auto _ : state) {
        auto checked = check_write(kBase, "POST", kCompletePath, body);
        if (!checked.ok()) state.SkipWithError("the body was refused");
        benchmark::DoNotOptimize(checked);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body_text().size()));
}
BENCHMARK(BM_WriteCheck);

const QueryPairs kQuery = {{"q", "yağ filtresi"}, {"status", "LOW"}, {"limit", "50"}};

void BM_ConcatenateUrl(benchmark::State& state) {
    for (auto _ : state) {
        std::string url = kBase + "/api/stock/cards";
        char sep = '?';
        for (const auto& [k, v] : kQuery) {
            url.push_back(sep);
            url.append(k).append("=").append(v);
            sep = '&';
        }
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ConcatenateUrl);

void BM_ReadCheck(benchmark::State& state) {
    for (auto _ : state) {
        auto url = check_read(kBase, "/api/stock/cards", kQuery);
        if (!url.ok()) state.SkipWithError("the read was refused");
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ReadCheck);

// Prints the usual table and keeps each run's CPU time for the ratios: the machine may be
// shared, and waiting for a core is no cost of the code measured.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    double time_of(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double parse = reporter.time_of("BM_ParseBodyAlone");
    const double write = reporter.time_of("BM_WriteCheck");
    const double concat = reporter.time_of("BM_ConcatenateUrl");
    const double read = reporter.time_of("BM_ReadCheck");
    std::printf("body: %zu bytes\n", body_text().size());
    if (parse > 0 && write > 0) {
        std::printf("write check / parse alone: %.2fx (target <= 1.50x)\n", write / parse);
        char value[32];
        std::snprintf(value, sizeof value, "%.2fx", write / parse);
        bench::figure("write check over parse alone", value, "<= 1.50x",
                      bench::goal_of(write / parse <= 1.50));
    }
    if (concat > 0 && read > 0)
        std::printf("read check / plain concatenation: %.2fx\n", read / concat);
    return 0;
}
