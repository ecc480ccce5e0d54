// A customer's running account: the jobs charged to them and the collections taken from them,
// each collection spread over open jobs. Allocations count towards a job's paid amount exactly
// as its own payment rows do, so every screen that reads a job's remaining amount sees them.
// Every write runs in one immediate transaction, so two requests spending the same credit or
// the same job's remaining amount are serialised and the second sees what the first left.
#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/list_cursor.h"
#include "common/time_text.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "service_records/service_lines.h"
#include "service_records/service_record_json.h"
#include "service_records/service_totals.h"

namespace velmora::service {
namespace {

// Ceiling in cents for one collection and for each single allocation: 2^31 − 1.
constexpr std::int64_t kMaxCollectionCents = 2'147'483'647;
constexpr std::size_t kMaxAllocations = 100;
// Page size of the account view. The query asks for one row more to learn whether another page
// follows.
constexpr int kAccountPage = 50;
// One key space for the four writes: a key sent again to another route or target is a
// different attempt reusing an id, refused like another body.
constexpr std::string_view kScope = "customers.collections";

// Resolves a customer's public id to the internal id, scoped to the caller's shop. Another shop's
// customer and an unknown id both end in not_found.
ApiResult<std::int64_t> find_customer(Connection& db, const Caller& who, const std::string& id) {
    auto st = VM_TRY(db.prepare("SELECT id FROM customers WHERE public_id = ?1 AND shop_id = ?2"));
    st.bind(1, id).bind(2, who.shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return st.int64(0);
}

// amount minus allocated is the credit still free to spend. Released allocations are left out of
// allocated, so releasing one frees its amount again.
struct Collection {
    std::int64_t id = 0;
    std::int64_t amount = 0;
    bool reversed = false;
    std::int64_t allocated = 0;  // unreleased allocations
};

ApiResult<Collection> find_collection(Connection& db, std::int64_t customer,
                                      const std::string& id) {
    // COALESCE turns "no unreleased allocations" into 0 instead of NULL.
    auto st = VM_TRY(
        db.prepare("SELECT c.id, c.amount_cents, c.reversed_at IS NOT NULL,"
                   " (SELECT COALESCE(SUM(a.amount_cents), 0) FROM collection_allocations a"
                   "  WHERE a.collection_id = c.id AND a.released_at IS NULL)"
                   " FROM customer_collections c WHERE c.public_id = ?1 AND c.customer_id = ?2"));
    st.bind(1, id).bind(2, customer);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return Collection{st.int64(0), st.int64(1), st.int64(2) != 0, st.int64(3)};
}

struct AllocationRequest {
    std::string job;
    std::int64_t amount = 0;
};

// Checks run in a fixed order: presence, array shape and size, each item's keys, the job id's
// form, the amount range, then duplicates. required separates the two callers: on create, a
// missing key or an empty array means no allocations, while allocate_credit refuses both. For
// example, {"allocations": []} is accepted on create and rejected as invalid_field on allocate.
ApiResult<std::vector<AllocationRequest>> allocation_list(const nlohmann::json& b, bool required) {
    std::vector<AllocationRequest> out;
    if (!b.contains("allocations")) {
        if (required)
            return fail(errors::bad_request("MISSING_FIELD", "allocations alanı zorunludur."));
        return out;
    }
    const auto& list = b["allocations"];
    if (!list.is_array() || list.size() > kMaxAllocations || (required && list.empty()))
        return fail(invalid_field("allocations"));
    for (const auto& item : list) {
        if (!item.is_object()) return fail(invalid_field("allocations"));
        VM_TRY_VOID(only_keys(item, {"serviceRecordPublicId", "amountCents"}));
        VM_TRY_VOID(require_keys(item, {"serviceRecordPublicId", "amountCents"}));
        const auto& job = item["serviceRecordPublicId"];
        if (!job.is_string() || !is_public_id(job.get_ref<const std::string&>()))
            return fail(invalid_field("serviceRecordPublicId"));
        const auto amount =
            VM_TRY(int_value(item["amountCents"], "amountCents", 1, kMaxCollectionCents));
        // Two entries for one job are refused even if their sum would fit, so allocate checks each
        // job's remaining amount only once. With at most 100 items, this linear scan stays small.
        for (const auto& seen : out)
            if (seen.job == job.get_ref<const std::string&>())
                return fail(errors::bad_request("DUPLICATE_ALLOCATION",
                                                "Aynı işe birden fazla dağıtım gönderilemez."));
        out.push_back({job.get<std::string>(), amount});
    }
    return out;
}

std::int64_t sum_of(const std::vector<AllocationRequest>& list) {
    std::int64_t sum = 0;
    for (const auto& a : list) sum += a.amount;  // at most 100 × 2^31: no overflow
    return sum;
}

// Spends part of a collection on the customer's jobs; each job must be live, charged to this
// customer, and owe at least the amount.
ApiResult<void> allocate(Connection& db, const Caller& who, std::int64_t customer,
                         std::int64_t collection, const std::vector<AllocationRequest>& list) {
    // One timestamp serves every allocation row this call writes.
    const auto now = now_iso();
    for (const auto& a : list) {
        // The job must belong to this shop and customer and must not be deleted; anything else
        // reads as not found. Column 2 is the remaining amount, with a missing price counting as
        // 0.
        auto st = VM_TRY(db.prepare(
            "SELECT id, status, COALESCE(total_price_cents, 0) - paid_amount_cents"
            " FROM service_records WHERE public_id = ?1 AND shop_id = ?2 AND customer_id = ?3"
            " AND deleted_at IS NULL"));
        st.bind(1, a.job).bind(2, who.shop_id).bind(3, customer);
        if (!VM_TRY(st.step())) return fail(errors::not_found());
        const auto job = st.int64(0);
        const auto status = st.text(1);
        if (status != "IN_PROGRESS" && status != "COMPLETED")
            return fail(errors::conflict("ALLOCATION_JOB_NOT_OPEN",
                                         "Bu iş artık açık değil. Açık işleri yenileyin."));
        // Example: a price of 10000 with 7500 paid leaves 2500. An allocation of 3000 is refused,
        // while one of 2500 is allowed and brings the remaining amount to 0.
        if (a.amount > st.int64(2))
            return fail(errors::conflict("ALLOCATION_EXCEEDS_JOB_DUE",
                                         "Dağıtılan tutar işin kalan borcunu aşıyor."));
        auto ins = VM_TRY(db.prepare(
            "INSERT INTO collection_allocations (public_id, collection_id, service_record_id,"
            " amount_cents, created_at) VALUES (?1, ?2, ?3, ?4, ?5)"));
        VM_TRY_VOID(ins.bind(1, crypto::public_id("alc"))
                        .bind(2, collection)
                        .bind(3, job)
                        .bind(4, a.amount)
                        .bind(5, now)
                        .run());
        // This runs after the insert so the job's paid amount includes the new allocation before
        // the next item or any summary reads it.
        VM_TRY_VOID(refresh_paid_amount(db, job));
        VM_TRY(touch_service(db, job));
    }
    return {};
}

// Moves the jobs' paid amounts back after allocations were released.
ApiResult<void> refresh_jobs_of(Connection& db, const std::vector<std::int64_t>& jobs) {
    for (const auto job : jobs) {
        VM_TRY_VOID(refresh_paid_amount(db, job));
        VM_TRY(touch_service(db, job));
    }
    return {};
}

// Figures cover live jobs only (IN_PROGRESS or COMPLETED, not deleted), and each comparison in the
// third sum adds 1 for a job that still owes. Unallocated credit is the total of non-reversed
// collections minus their unreleased allocations. Because paid already counts allocations, the
// balance subtracts only the unspent credit. Example: charged 10000 and paid 6000, of which 4000
// came from a 5000 collection, gives credit 1000 and balance 10000 − 6000 − 1000 = 3000.
DbResult<nlohmann::json> account_summary(Connection& db, std::int64_t customer) {
    nlohmann::json s;
    {
        auto st = VM_TRY(
            db.prepare("SELECT COALESCE(SUM(COALESCE(total_price_cents, 0)), 0),"
                       " COALESCE(SUM(paid_amount_cents), 0),"
                       " COALESCE(SUM(COALESCE(total_price_cents, 0) > paid_amount_cents), 0)"
                       " FROM service_records WHERE customer_id = ?1 AND deleted_at IS NULL"
                       " AND status IN ('IN_PROGRESS', 'COMPLETED')"));
        st.bind(1, customer);
        VM_TRY(st.step());
        s["totalChargedCents"] = st.int64(0);
        s["totalPaidCents"] = st.int64(1);
        s["outstandingJobCount"] = st.int64(2);
    }
    auto st = VM_TRY(db.prepare(
        "SELECT COALESCE(SUM(c.amount_cents), 0) - COALESCE((SELECT SUM(a.amount_cents)"
        " FROM collection_allocations a JOIN customer_collections k ON k.id = a.collection_id"
        " WHERE k.customer_id = ?1 AND k.reversed_at IS NULL AND a.released_at IS NULL), 0)"
        " FROM customer_collections c WHERE c.customer_id = ?1 AND c.reversed_at IS NULL"));
    st.bind(1, customer);
    VM_TRY(st.step());
    s["unallocatedCreditCents"] = st.int64(0);
    s["balanceCents"] = s["totalChargedCents"].get<std::int64_t>() -
                        s["totalPaidCents"].get<std::int64_t>() - st.int64(0);
    return s;
}

// Collections are always incoming, hence the fixed direction. Indexes 0 to 5 follow
// kCollectionColumns, whose trailing id stays out of the JSON.
nlohmann::json collection_json(const Statement& st) {
    return {{"publicId", st.text(0)},       {"direction", "IN"},
            {"amountCents", st.int64(1)},   {"paymentMethod", st.text(2)},
            {"receivedAt", st.text(3)},     {"note", st.json_text(4)},
            {"reversedAt", st.json_text(5)}};
}

constexpr const char* kCollectionColumns =
    "c.public_id, c.amount_cents, c.payment_method, c.received_at, c.note, c.reversed_at, c.id";

// Allocations of one collection, oldest first; with_number adds the job's service number.
DbResult<nlohmann::json> allocations_of(Connection& db, std::int64_t collection, bool with_number) {
    // Released allocations stay in the list with releasedAt set, so the full history of a
    // collection remains visible.
    auto st = VM_TRY(db.prepare(
        "SELECT a.public_id, s.public_id, a.amount_cents, a.released_at, s.service_number"
        " FROM collection_allocations a JOIN service_records s ON s.id = a.service_record_id"
        " WHERE a.collection_id = ?1 ORDER BY a.id"));
    st.bind(1, collection);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        nlohmann::json a = {{"publicId", st.text(0)},
                            {"serviceRecordPublicId", st.text(1)},
                            {"amountCents", st.int64(2)},
                            {"releasedAt", st.json_text(3)}};
        if (with_number) a["serviceNumber"] = st.text(4);
        out.push_back(std::move(a));
    }
    return out;
}

// Reads the collection back after the write and recomputes the summary, so the reply shows the
// state the write produced. The status is 201 for a new collection and 200 otherwise.
ApiResult<Reply> collection_result(Connection& db, std::int64_t customer, std::int64_t collection,
                                   int status) {
    auto st = VM_TRY(db.prepare(std::string("SELECT ") + kCollectionColumns +
                                " FROM customer_collections c WHERE c.id = ?1"));
    st.bind(1, collection);
    VM_TRY(st.step());
    return Reply{status,
                 {{"collection", collection_json(st)},
                  {"allocations", VM_TRY(allocations_of(db, collection, false))},
                  {"summary", VM_TRY(account_summary(db, customer))}}};
}

// The body a key stands for: the route and its targets as well as what was sent.
nlohmann::json keyed_body(const Context& ctx, std::string_view route) {
    // Example: the same key and the same reason sent to reverse two different collections differ
    // in ids, so the two keyed bodies differ.
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& id : ctx.ids) ids.push_back(id);
    return {{"route", route}, {"ids", std::move(ids)}, {"body", ctx.body}};
}

// Only the generic payload mismatch is renamed to a collection-specific conflict; every other
// result, success or error, passes through unchanged.
ApiResult<Reply> once(Context& ctx, std::string_view route, const std::string& key,
                      const std::function<ApiResult<Reply>()>& write) {
    auto r = run_once(ctx.db, ctx.who().shop_id, kScope, key, keyed_body(ctx, route), write);
    if (!r && r.error().code == "CLIENT_REQUEST_PAYLOAD_MISMATCH")
        return fail(errors::conflict("COLLECTION_CLIENT_REQUEST_MISMATCH",
                                     "Bu istek kimliği başka bir tahsilat isteğiyle kullanılmış."));
    return r;
}

// This is a shape check only: a length of 20 to 30 and the characters of an ISO UTC timestamp. The
// plain yyyy-mm-ddThh:mm:ssZ form is exactly 20 characters, and fractional seconds may add up to
// ten more.
bool received_at_shape(const std::string& v) {
    if (v.size() < 20 || v.size() > 30) return false;
    return v.find_first_not_of("0123456789T:.Z-") == std::string::npos;
}

// Every check on the body runs before the keyed write, while the customer lookup and the inserts
// run inside it. Allocations may not add up to more than the amount: 5000 with allocations of 3000
// and 2500 totals 5500 and is refused as ALLOCATIONS_EXCEED_AMOUNT, whereas 3000 alone leaves 2000
// as free credit.
ApiResult<Reply> create_collection(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"clientRequestId", "amountCents", "paymentMethod", "receivedAt",
                              "note", "allocations"}));
    const auto key = VM_TRY(client_request_id(b));
    VM_TRY_VOID(require_keys(b, {"amountCents", "paymentMethod", "receivedAt"}));
    const auto amount = VM_TRY(int_value(b["amountCents"], "amountCents", 1, kMaxCollectionCents));
    const auto& method = b["paymentMethod"];
    if (method != "CASH" && method != "CARD" && method != "TRANSFER")
        return fail(invalid_field("paymentMethod"));
    const auto& received = b["receivedAt"];
    if (!received.is_string() || !received_at_shape(received.get_ref<const std::string&>()))
        return fail(invalid_field("receivedAt"));
    // A day ahead at most: the picker allows today in the shop's zone, never a later day.
    if (received.get_ref<const std::string&>() > iso_utc(now_ms() + 86'400'000))
        return fail(
            errors::bad_request("RECEIVED_AT_IN_FUTURE", "Tahsilat tarihi gelecekte olamaz."));
    const auto note = VM_TRY(optional_text(b, "note", 500));
    const auto list = VM_TRY(allocation_list(b, false));
    if (sum_of(list) > amount)
        return fail(errors::bad_request("ALLOCATIONS_EXCEED_AMOUNT",
                                        "Dağıtılan toplam tahsilat tutarını aşıyor."));
    return once(ctx, "create", key, [&]() -> ApiResult<Reply> {
        const auto customer = VM_TRY(find_customer(ctx.db, ctx.who(), ctx.ids[0]));
        const auto now = now_iso();
        auto ins = VM_TRY(ctx.db.prepare(
            "INSERT INTO customer_collections (public_id, shop_id, customer_id, amount_cents,"
            " payment_method, received_at, note, created_by_user_id, created_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
        VM_TRY_VOID(ins.bind(1, crypto::public_id("col"))
                        .bind(2, ctx.who().shop_id)
                        .bind(3, customer)
                        .bind(4, amount)
                        .bind(5, method.get<std::string>())
                        .bind(6, received.get<std::string>())
                        .bind(7, note)
                        .bind(8, ctx.who().user_id)
                        .bind(9, now)
                        .run());
        // Read straight after the collection insert, before allocate adds allocation rows that
        // would change the last inserted id.
        const auto collection = ctx.db.last_insert_id();
        VM_TRY_VOID(allocate(ctx.db, ctx.who(), customer, collection, list));
        return collection_result(ctx.db, customer, collection, 201);
    });
}

// Spends the free credit of an existing collection. Example: an amount of 5000 with 3000 already
// allocated leaves 2000, so a request totalling 2500 is refused as COLLECTION_OVER_ALLOCATED. The
// figures are read inside the keyed write, so they reflect earlier spends.
ApiResult<Reply> allocate_credit(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"clientRequestId", "allocations"}));
    const auto key = VM_TRY(client_request_id(b));
    const auto list = VM_TRY(allocation_list(b, true));
    return once(ctx, "allocate", key, [&]() -> ApiResult<Reply> {
        const auto customer = VM_TRY(find_customer(ctx.db, ctx.who(), ctx.ids[0]));
        const auto c = VM_TRY(find_collection(ctx.db, customer, ctx.ids[1]));
        if (c.reversed)
            return fail(errors::conflict("COLLECTION_REVERSED", "Bu tahsilat geri alınmış."));
        if (sum_of(list) > c.amount - c.allocated)
            return fail(errors::conflict("COLLECTION_OVER_ALLOCATED",
                                         "Dağıtılan toplam, tahsilatın kalan alacağını aşıyor."));
        VM_TRY_VOID(allocate(ctx.db, ctx.who(), customer, c.id, list));
        return collection_result(ctx.db, customer, c.id, 200);
    });
}

// clientRequestId is allowed among the keys because the callers read it separately. The reason
// goes to text_value with bounds 1 and 300.
ApiResult<std::string> reason_value(const nlohmann::json& b) {
    VM_TRY_VOID(only_keys(b, {"clientRequestId", "reason"}));
    VM_TRY_VOID(require_keys(b, {"reason"}));
    return text_value(b["reason"], "reason", 1, 300);
}

ApiResult<Reply> reverse_collection(Context& ctx) {
    const auto key = VM_TRY(client_request_id(ctx.body));
    const auto reason = VM_TRY(reason_value(ctx.body));
    return once(ctx, "reverse", key, [&]() -> ApiResult<Reply> {
        const auto customer = VM_TRY(find_customer(ctx.db, ctx.who(), ctx.ids[0]));
        const auto c = VM_TRY(find_collection(ctx.db, customer, ctx.ids[1]));
        if (c.reversed)
            return fail(errors::conflict("COLLECTION_REVERSED", "Bu tahsilat zaten geri alınmış."));
        // The affected jobs are gathered before the release below, since once released_at is set
        // this filter would find none. DISTINCT refreshes a job once even when several of this
        // collection's allocations touched it.
        std::vector<std::int64_t> jobs;
        {
            auto st = VM_TRY(
                ctx.db.prepare("SELECT DISTINCT service_record_id FROM collection_allocations"
                               " WHERE collection_id = ?1 AND released_at IS NULL"));
            st.bind(1, c.id);
            while (VM_TRY(st.step())) jobs.push_back(st.int64(0));
        }
        const auto now = now_iso();
        auto rel = VM_TRY(
            ctx.db.prepare("UPDATE collection_allocations SET released_at = ?2, release_reason = ?3"
                           " WHERE collection_id = ?1 AND released_at IS NULL"));
        VM_TRY_VOID(rel.bind(1, c.id).bind(2, now).bind(3, reason).run());
        auto up = VM_TRY(ctx.db.prepare(
            "UPDATE customer_collections SET reversed_at = ?2, reverse_reason = ?3 WHERE id = ?1"));
        VM_TRY_VOID(up.bind(1, c.id).bind(2, now).bind(3, reason).run());
        // The refresh comes after both updates, so each job's paid amount drops the released
        // allocations.
        VM_TRY_VOID(refresh_jobs_of(ctx.db, jobs));
        return collection_result(ctx.db, customer, c.id, 200);
    });
}

// An allocation id that does not belong to this collection is not found even when the collection
// is reversed, since the row lookup comes before the reversed check. An allocation already
// released is a conflict rather than a second release.
ApiResult<Reply> release_allocation(Context& ctx) {
    const auto key = VM_TRY(client_request_id(ctx.body));
    const auto reason = VM_TRY(reason_value(ctx.body));
    return once(ctx, "release", key, [&]() -> ApiResult<Reply> {
        const auto customer = VM_TRY(find_customer(ctx.db, ctx.who(), ctx.ids[0]));
        const auto c = VM_TRY(find_collection(ctx.db, customer, ctx.ids[1]));
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT id, service_record_id, released_at IS NOT NULL FROM collection_allocations"
            " WHERE public_id = ?1 AND collection_id = ?2"));
        st.bind(1, ctx.ids[2]).bind(2, c.id);
        if (!VM_TRY(st.step())) return fail(errors::not_found());
        if (c.reversed)
            return fail(errors::conflict("COLLECTION_REVERSED", "Bu tahsilat geri alınmış."));
        if (st.int64(2) != 0)
            return fail(errors::conflict("ALLOCATION_RELEASED", "Bu dağıtım zaten kaldırılmış."));
        const auto allocation = st.int64(0);
        const auto job = st.int64(1);
        auto up =
            VM_TRY(ctx.db.prepare("UPDATE collection_allocations SET released_at = ?2, "
                                  "release_reason = ?3 WHERE id = ?1"));
        VM_TRY_VOID(up.bind(1, allocation).bind(2, now_iso()).bind(3, reason).run());
        VM_TRY_VOID(refresh_jobs_of(ctx.db, {job}));
        return collection_result(ctx.db, customer, c.id, 200);
    });
}

// What the customer may still be asked to pay for: live jobs owing something, oldest first.
ApiResult<Reply> open_jobs(Context& ctx) {
    // Only jobs that still owe something are listed, so remainingCents here is always above 0.
    // Order is oldest first by completion, else start, else creation, with id breaking ties.
    const auto customer = VM_TRY(find_customer(ctx.db, ctx.who(), ctx.ids[0]));
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT public_id, service_number, completed_at, COALESCE(total_price_cents, 0),"
        " paid_amount_cents FROM service_records WHERE customer_id = ?1 AND deleted_at IS NULL"
        " AND status IN ('IN_PROGRESS', 'COMPLETED')"
        " AND COALESCE(total_price_cents, 0) > paid_amount_cents"
        " ORDER BY COALESCE(completed_at, started_at, created_at), id"));
    st.bind(1, customer);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step()))
        items.push_back({{"serviceRecordPublicId", st.text(0)},
                         {"serviceNumber", st.text(1)},
                         {"completedAt", st.json_text(2)},
                         {"totalPriceCents", st.int64(3)},
                         {"paidAmountCents", st.int64(4)},
                         {"remainingCents", st.int64(3) - st.int64(4)}});
    return Reply{200, {{"items", std::move(items)}}};
}

// The cursor names the last entry shown: its date, kind and row.
struct Cursor {
    // kind 0 marks a job row and 1 a collection row, the same values the account query emits.
    std::string date;
    std::int64_t kind = 0;
    std::int64_t id = 0;
};

std::optional<Cursor> parse_cursor(const std::string& text) {
    const auto f = decode_cursor(text, 3);
    if (!f) return std::nullopt;
    const auto& [date, kind, id] = std::tie((*f)[0], (*f)[1], (*f)[2]);
    // At most 18 digits keeps stoll in range, since 999,999,999,999,999,999 is below 2^63 − 1. The
    // date field is passed on as decoded and only bounds the row comparison.
    if ((kind != "0" && kind != "1") || id.empty() || id.size() > 18 ||
        id.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return Cursor{date, kind == "1" ? 1 : 0, std::stoll(id)};
}

ApiResult<Reply> account(Context& ctx) {
    const auto customer = VM_TRY(find_customer(ctx.db, ctx.who(), ctx.ids[0]));
    std::optional<Cursor> after;
    // An empty cursor parameter counts as the first page, not as an invalid cursor.
    if (const auto c = ctx.query("cursor"); c && !c->empty()) {
        after = parse_cursor(*c);
        if (!after) return fail(errors::bad_request("INVALID_CURSOR", "cursor geçersiz."));
    }
    // Newest first; a job and a collection on the same instant keep one fixed order.
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT d, k, id FROM ("
        " SELECT COALESCE(completed_at, started_at, created_at) AS d, 0 AS k, id"
        "  FROM service_records WHERE customer_id = ?1 AND deleted_at IS NULL"
        "  AND status IN ('IN_PROGRESS', 'COMPLETED')"
        " UNION ALL SELECT received_at, 1, id FROM customer_collections WHERE customer_id = ?1)"
        " WHERE ?2 = 0 OR (d, k, id) < (?3, ?4, ?5) ORDER BY d DESC, k DESC, id DESC LIMIT ?6"));
    // ?2 is 0 on the first page, which switches the row-value filter off. Otherwise (d, k, id) <
    // cursor mirrors the DESC order of all three keys, so the next page starts strictly after the
    // last row shown and never repeats it. Collections are listed whether reversed or not, and one
    // row more than the page size is fetched.
    st.bind(1, customer)
        .bind(2, after.has_value())
        .bind(3, after ? after->date : std::string())
        .bind(4, after ? after->kind : 0)
        .bind(5, after ? after->id : 0)
        .bind(6, kAccountPage + 1);
    std::vector<Cursor> rows;
    while (VM_TRY(st.step())) rows.push_back({st.text(0), st.int64(1), st.int64(2)});
    // 51 rows mean another page exists. The extra row is dropped here, and the last kept row
    // becomes the cursor.
    const bool more = rows.size() > static_cast<std::size_t>(kAccountPage);
    if (more) rows.pop_back();
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& row : rows) {
        // Each listed row is loaded with its own query, at most 50 per page. remainingCents is
        // clamped at 0 so an overpaid job never shows a negative amount, and a job without a
        // vehicle gets vehicle null.
        if (row.kind == 0) {
            auto j = VM_TRY(ctx.db.prepare(
                "SELECT s.public_id, s.service_number, s.status, s.started_at, s.completed_at,"
                " COALESCE(s.total_price_cents, 0), s.paid_amount_cents, v.public_id,"
                " v.plate_number, s.part_type FROM service_records s"
                " LEFT JOIN vehicles v ON v.id = s.vehicle_id WHERE s.id = ?1"));
            j.bind(1, row.id);
            VM_TRY(j.step());
            const auto total = j.int64(5), paid = j.int64(6);
            entries.push_back(
                {{"type", "JOB"},
                 {"job",
                  {{"publicId", j.text(0)},
                   {"serviceNumber", j.text(1)},
                   {"status", j.text(2)},
                   {"startedAt", j.json_text(3)},
                   {"completedAt", j.json_text(4)},
                   {"totalPriceCents", total},
                   {"paidAmountCents", paid},
                   {"remainingCents", std::max<std::int64_t>(0, total - paid)},
                   {"vehicle", j.is_null(7) ? nlohmann::json(nullptr)
                                            : nlohmann::json{{"publicId", j.text(7)},
                                                             {"plateNumber", j.text(8)}}},
                   {"partType", j.json_text(9)}}}});
        } else {
            auto c = VM_TRY(ctx.db.prepare(std::string("SELECT ") + kCollectionColumns +
                                           " FROM customer_collections c WHERE c.id = ?1"));
            c.bind(1, row.id);
            VM_TRY(c.step());
            auto col = collection_json(c);
            // Here each allocation also carries its job's service number, unlike in the write
            // replies.
            col["allocations"] = VM_TRY(allocations_of(ctx.db, row.id, true));
            entries.push_back({{"type", "COLLECTION"}, {"collection", std::move(col)}});
        }
    }
    // Stays null on the last page, which tells clients to stop paging.
    nlohmann::json next = nullptr;
    if (more) {
        const auto& last = rows.back();
        next = encode_cursor({last.date, std::to_string(last.kind), std::to_string(last.id)});
    }
    return Reply{200,
                 {{"summary", VM_TRY(account_summary(ctx.db, customer))},
                  {"entries", std::move(entries)},
                  {"nextCursor", next}}};
}

}  // namespace

// {id} segments fill ctx.ids in order: customer first, then collection, then allocation. This is
// how the handlers index them.
void register_collection_routes(Router& r) {
    r.add("GET", "customers/{id}/account", account);
    r.add("GET", "customers/{id}/open-jobs", open_jobs);
    r.add("POST", "customers/{id}/collections", create_collection);
    r.add("POST", "customers/{id}/collections/{id}/allocations", allocate_credit);
    r.add("POST", "customers/{id}/collections/{id}/reverse", reverse_collection);
    r.add("POST", "customers/{id}/collections/{id}/allocations/{id}/release", release_allocation);
}

}  // namespace velmora::service
