// The exchange rates the receipt form fills in: the bulletin in force on a day.
#include "common/time_text.h"
#include "families.h"
#include "http/options.h"
#include "stock/exchange_rates.h"
#include "stock/ledger.h"

namespace velmora::service {
namespace {

// Checks stock access and accepts only a well-formed day that is not later than today in Istanbul.
// It then calls ensure_rates for that day with the configured rates URL and CA file. Each of USD
// and EUR is answered from the stored rate, with its bulletin date and rate text, or with null.
ApiResult<Reply> rates(Context& ctx) {
    VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto day = ctx.query("date").value_or("");
    if (!stock::is_day(day) || day > istanbul_day(now_ms()))
        return fail(errors::bad_request("INVALID_QUERY", "date geçersiz."));
    VM_TRY_VOID(stock::ensure_rates(
        ctx.db, {ctx.config.options.rates_url, ctx.config.options.rates_ca_file}, day));
    nlohmann::json answer = {{"date", day}};
    bool any = false;
    for (const auto& [currency, key] : {std::pair{"USD", "usd"}, std::pair{"EUR", "eur"}}) {
        const auto r = VM_TRY(stock::stored_rate(ctx.db, currency, day));
        any = any || r.has_value();
        answer[key] = r ? nlohmann::json{{"bulletinDate", r->bulletin_date},
                                         {"rate", stock::rate_text(r->rate4)}}
                        : nlohmann::json(nullptr);
    }
    // The request fails only when neither currency has a stored rate. A single missing currency is
    // returned as null rather than as an error.
    if (!any)
        return fail(ApiError{422, "STOCK_EXCHANGE_RATE_UNAVAILABLE",
                             "TCMB kuru şu anda alınamadı. Biraz sonra tekrar deneyin."});
    return Reply{200, std::move(answer)};
}

}  // namespace

void register_stock_rate_routes(Router& r) {
    r.add("GET", "stock/rates", rates);
}

}  // namespace velmora::service
