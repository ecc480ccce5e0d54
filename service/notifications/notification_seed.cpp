/*
 * Seeds two sample account notices, and does nothing unless s.main is set: an accepted invitation
 * twenty days back and a new-device sign-in two days back. Both go through account_notice, which
 * inserts them like live account notices but with no link_public_id, stamped with s.at(days_ago,
 * 14). Only the first id carries the "invitation-accepted:" prefix; the second is a bare public
 * id.
 */
#include <string>

#include "auth/crypto.h"
#include "families.h"

namespace velmora::service {
namespace {

DbResult<void> account_notice(const SampleShop& s, const std::string& id, const char* severity,
                              const char* title, const char* body, const char* link_kind,
                              int days_ago) {
    auto st = VM_TRY(s.db.prepare(
        "INSERT INTO notifications (public_id, shop_id, list, category, severity, title, body,"
        " link_kind, occurred_at) VALUES (?1, ?2, 'account', 'ACCOUNT', ?3, ?4, ?5, ?6, ?7)"));
    return st.bind(1, id)
        .bind(2, s.shop_id)
        .bind(3, severity)
        .bind(4, title)
        .bind(5, body)
        .bind(6, link_kind)
        .bind(7, s.at(days_ago, 14))
        .run();
}

}  // namespace

DbResult<void> seed_notifications(const SampleShop& s) {
    if (!s.main) return {};
    VM_TRY_VOID(account_notice(s, "invitation-accepted:" + crypto::public_id("inv"), "INFO",
                               "Personel daveti kabul edildi", "Emre Kaya işletmenize katıldı.",
                               "SHOP_PERSONNEL", 20));
    VM_TRY_VOID(account_notice(
        s, crypto::public_id("ntf"), "ATTENTION", "Yeni cihazdan giriş",
        "Hesabınıza yeni bir telefondan giriş yapıldı. Siz değilseniz oturumları kapatın.",
        "ACCOUNT_SECURITY", 2));
    return {};
}

}  // namespace velmora::service
