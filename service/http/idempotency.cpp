/*
 * Looks up a shop's client request id within a scope inside one transaction: a stored record with
 * the same body hash is replayed, one with another hash is refused, and an unknown id runs create
 * and stores its reply before committing.
 */
#include "http/idempotency.h"

#include "auth/crypto.h"
#include "common/time_text.h"

namespace velmora::service {

ApiResult<Reply> run_once(Connection& db, std::int64_t shop_id, std::string_view scope,
                          const std::string& client_request_id, const nlohmann::json& body,
                          const std::function<ApiResult<Reply>()>& create, const AnswerView& view) {
    // nlohmann::json objects keep their keys sorted, so equal bodies dump to equal text.
    const std::string body_hash = crypto::sha256_hex(body.dump());
    // Begun before the lookup, so the check and the insert below sit in the same transaction.
    auto tx = VM_TRY(Transaction::begin(db));
    {
        auto st =
            VM_TRY(db.prepare("SELECT body_hash, status, response FROM idempotency_keys"
                              " WHERE shop_id = ?1 AND scope = ?2 AND client_request_id = ?3"));
        st.bind(1, shop_id).bind(2, scope).bind(3, client_request_id);
        if (VM_TRY(st.step())) {
            if (st.text(0) != body_hash)
                return fail(errors::conflict("CLIENT_REQUEST_PAYLOAD_MISMATCH",
                                             "Bu istek kimliği başka bilgilerle kullanılmış."));
            Reply stored{static_cast<int>(st.int64(1)),
                         nlohmann::json::parse(st.text(2), nullptr, false)};
            // A replay returns before any commit; view works on this parsed copy, so the stored
            // answer stays whole.
            if (view) VM_TRY_VOID(view(stored.body));
            return stored;
        }
    }
    auto reply = create();
    if (!reply) return reply;  // the transaction rolls back: nothing half-made stays
    auto ins = VM_TRY(db.prepare(
        "INSERT INTO idempotency_keys (shop_id, scope, client_request_id, body_hash, status,"
        " response, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    VM_TRY_VOID(ins.bind(1, shop_id)
                    .bind(2, scope)
                    .bind(3, client_request_id)
                    .bind(4, body_hash)
                    .bind(5, reply->status)
                    .bind(6, reply->body.dump())
                    .bind(7, now_iso())
                    .run());
    // The commit comes before view, so the full answer is stored; a view that fails afterwards
    // returns its error while the record stays committed.
    VM_TRY_VOID(tx.commit());
    if (view) VM_TRY_VOID(view(reply->body));
    return reply;
}

}  // namespace velmora::service
