/*
 * Keeps a fixed, grouped catalogue of permissions for the shop's MECHANIC role and combines it
 * with two stored layers: the shop's role template rows and a member's own overrides. For a
 * non-owner, each item's effective state is the member's override if there is one, else the
 * template entry, else the item's built-in default. store_role rewrites the template, and
 * recompute_member and recompute_shop_staff write the resulting rights into
 * membership_permissions, so stored rights reflect a template or override change only once those
 * run. read_entry checks one incoming change against the catalogue, and member_sheet and
 * role_template render the catalogue item by item as JSON for display.
 */
#include "personnel/permission_catalogue.h"

#include <map>
#include <set>

namespace velmora::service::personnel {
namespace {

// In the table below, every item carrying this note has all three trailing flags false, so it is
// off by default, cannot be granted and is unscoped.
constexpr const char* kOwnerOnly = "Yalnız işletme sahibi yapabilir.";

// Built-in staff defaults match what a mechanic needs on the first day: see and work on
// services (looking up parts comes with editing them). Anything touching customers' details,
// money, people or deletion is off until the owner turns it on.
const std::vector<CatalogueGroup> kCatalogue = {
    {"services",
     "Servisler",
     {{"SERVICE_VIEW", "Servisleri görme", nullptr, true, true, true},
      {"SERVICE_CREATE", "Servis başlatma", nullptr, false, true, false},
      {"SERVICE_EDIT", "Servis düzenleme", nullptr, true, true, false},
      {"SERVICE_CANCEL", "Servis iptali", nullptr, false, true, false},
      {"SERVICE_PAYMENT_MANAGE", "Tahsilat alma", nullptr, false, true, false},
      {"SERVICE_COMMERCIAL_MANAGE", "Maliyet ve kârı görme, teklifi servisten kaldırma", nullptr,
       false, true, false},
      {"SERVICE_ATTACHMENT_UPLOAD", "Belge ve fotoğraf yükleme", nullptr, false, true, false},
      // Deleting a service is the owner's alone, whatever a member's sheet says.
      {"SERVICE_DELETE", "Servis silme", kOwnerOnly, false, false, false}}},
    {"records",
     "Müşteri ve araç",
     {{"CUSTOMER_LIST_ALL", "Müşterileri görme", nullptr, false, true, false},
      {"CUSTOMER_CREATE", "Müşteri ekleme", nullptr, false, true, false},
      {"CUSTOMER_EDIT", "Müşteri düzenleme", nullptr, false, true, false},
      {"CUSTOMER_ARCHIVE", "Müşteri silme ve geri yükleme", nullptr, false, true, false},
      {"VEHICLE_LIST_ALL", "Araçları görme", nullptr, false, true, false},
      {"VEHICLE_CREATE", "Araç ekleme", nullptr, false, true, false},
      {"VEHICLE_EDIT", "Araç düzenleme", nullptr, false, true, false},
      {"VEHICLE_CUSTOMER_REASSIGN", "Araç sahibini değiştirme", nullptr, false, true, false},
      {"VEHICLE_ARCHIVE", "Araç silme", kOwnerOnly, false, false, false}}},
    {"quotes",
     "Teklif ve bakım",
     {{"QUOTE_CREATE", "Teklif hazırlama", nullptr, false, true, false},
      {"QUOTE_SEND", "Teklif gönderme", nullptr, false, true, false},
      {"REMINDER_LIST_ALL", "Bakım takiplerini görme", nullptr, false, true, false},
      {"REMINDER_UPDATE_STATUS", "Bakım takibi", nullptr, false, true, false}}},
    {"stock",
     "Stok",
     {{"STOCK_MANAGE", "Stok kartları, giriş ve çıkış", nullptr, false, true, false}}},
    {"finance",
     "Finans",
     {{"FINANCIAL_SUMMARY_VIEW", "Finans ve tutarları görme", nullptr, false, true, false},
      {"BASIC_EXPENSE_CREATE", "Temel gider kaydı", nullptr, false, true, false}}},
    {"personnel",
     "Personel",
     {{"PERSONNEL_INVITE", "Çalışan ekleme", nullptr, false, true, false},
      // Whoever changes rights could give themselves any; that stays with the owner.
      {"PERSONNEL_UPDATE", "Çalışan ve yetki düzenleme", kOwnerOnly, false, false, false},
      {"PERSONNEL_DEACTIVATE", "Erişim kapatma", kOwnerOnly, false, false, false}}},
};

// These are the same three values is_scope accepts; item_json offers them only on scoped items.
const nlohmann::json kScopeChoices = nlohmann::json::array({
    {{"scope", "ALL"}, {"label", "Tüm kayıtlar"}},
    {{"scope", "ASSIGNED"}, {"label", "Atandığı kayıtlar"}},
    {{"scope", "CREATED_BY_ME"}, {"label", "Kendi açtığı kayıtlar"}},
});

using Choices = std::map<std::string, Choice>;

// Expects a query that binds one key as ?1 and selects permission, effect and an optional scope,
// in that order. Each row becomes a map entry keyed by permission, so a later row with the same
// permission replaces an earlier one. A query error stops the loop and is returned.
DbResult<Choices> read_choices(Connection& db, std::string_view sql, std::int64_t key) {
    auto st = VM_TRY(db.prepare(sql));
    st.bind(1, key);
    Choices out;
    while (VM_TRY(st.step())) out[st.text(0)] = Choice{st.text(1), st.opt_text(2)};
    return out;
}

// Returns one member's own overrides; an empty map means the member follows the role.
DbResult<Choices> overrides_of(Connection& db, std::int64_t membership_id) {
    return read_choices(db,
                        "SELECT permission, effect, scope FROM member_permission_overrides WHERE "
                        "membership_id = ?1",
                        membership_id);
}

// Only MECHANIC entries are read. A shop that never stored a template yields an empty map, so
// every item falls back to its built-in default.
DbResult<Choices> role_of(Connection& db, std::int64_t shop_id) {
    return read_choices(db,
                        "SELECT permission, effect, scope FROM role_template_entries"
                        " WHERE shop_id = ?1 AND role = 'MECHANIC'",
                        shop_id);
}

struct RoleState {
    bool allowed;
    std::string scope;  // NONE when not scoped or not allowed
};

// Works out an item's state under the template alone. For example, if SERVICE_VIEW has no template
// row, it is allowed by default and, being scoped, gets scope ALL. A GRANT row with scope ASSIGNED
// gives ASSIGNED, and a DENY row gives allowed false with scope NONE. The short-circuit on it !=
// role.end() keeps the missing-row case from dereferencing the end iterator.
RoleState role_state(const CatalogueItem& item, const Choices& role) {
    auto it = role.find(item.permission);
    const bool allowed = it != role.end() ? it->second.effect == "GRANT" : item.role_default;
    std::string scope = "NONE";
    if (item.scoped && allowed)
        scope = it != role.end() && it->second.scope ? *it->second.scope : "ALL";
    return {allowed, scope};
}

nlohmann::json scope_or_null(const std::optional<std::string>& s) {
    return s ? nlohmann::json(*s) : nlohmann::json(nullptr);
}

// For an owner, the item always shows as allowed, canGrant is false and roleScope is ALL, whatever
// the template says. selection is DEFAULT when there is no override, and grantScope is ALL on
// every scoped item.
nlohmann::json item_json(const CatalogueItem& item, const RoleState& role,
                         const Choice* override_choice, bool owner) {
    const bool allowed = owner || role.allowed;
    return {
        {"permission", item.permission},
        {"label", item.label},
        {"note", item.note ? nlohmann::json(item.note) : nlohmann::json(nullptr)},
        {"selection", override_choice ? override_choice->effect : "DEFAULT"},
        {"roleAllowed", allowed},
        {"roleDefaultLabel", allowed ? "Rolde açık" : "Rolde kapalı"},
        {"overrideLabel",
         override_choice ? nlohmann::json(override_choice->effect == "GRANT" ? "Bu kişiye açık"
                                                                             : "Bu kişiye kapalı")
                         : nlohmann::json(nullptr)},
        {"customized", override_choice != nullptr},
        {"canGrant", item.can_grant && !owner},
        {"scoped", item.scoped},
        {"scopeChoices", item.scoped ? kScopeChoices : nlohmann::json(nullptr)},
        {"roleScope",
         item.scoped ? nlohmann::json(owner ? "ALL" : role.scope) : nlohmann::json(nullptr)},
        {"grantScope", item.scoped ? nlohmann::json("ALL") : nlohmann::json(nullptr)},
        {"selectedScope",
         override_choice ? scope_or_null(override_choice->scope) : nlohmann::json(nullptr)},
    };
}

}  // namespace

// The reference points at a namespace-scope constant and stays valid for the program's lifetime.
const std::vector<CatalogueGroup>& catalogue() {
    return kCatalogue;
}

// This is a linear scan over all groups. Unknown names give nullptr, which read_entry turns into a
// bad request.
const CatalogueItem* find_item(std::string_view permission) {
    for (const auto& g : kCatalogue)
        for (const auto& i : g.items)
            if (permission == i.permission) return &i;
    return nullptr;
}

// Lists, in catalogue order, the items whose built-in default is on, ignoring any stored template.
std::vector<std::string> staff_defaults() {
    std::vector<std::string> out;
    for (const auto& g : kCatalogue)
        for (const auto& i : g.items)
            if (i.role_default) out.emplace_back(i.permission);
    return out;
}

bool is_scope(std::string_view s) {
    return s == "ALL" || s == "ASSIGNED" || s == "CREATED_BY_ME";
}

// Validates one change object. Keys other than permission, effect and scope are rejected, and
// DEFAULT is accepted only when allow_default is set. GRANT on a non-grantable item gets its own
// forbidden error rather than the generic bad request. A null scope counts as absent. For example,
// GRANT on SERVICE_VIEW with scope ASSIGNED passes, but the same scope on SERVICE_EDIT fails
// because that item is not scoped.
ApiResult<std::pair<std::string, Choice>> read_entry(const nlohmann::json& e, bool allow_default) {
    // A single error value is built once and returned by every malformed-input branch.
    const ApiError bad = errors::bad_request("PERMISSION_INVALID", "Yetki değişikliği geçersiz.");
    if (!e.is_object()) return fail(bad);
    for (const auto& [k, _] : e.items())
        if (k != "permission" && k != "effect" && k != "scope") return fail(bad);
    if (!e.contains("permission") || !e["permission"].is_string() || !e.contains("effect") ||
        !e["effect"].is_string())
        return fail(bad);
    const auto& permission = e["permission"].get_ref<const std::string&>();
    const auto& effect = e["effect"].get_ref<const std::string&>();
    const CatalogueItem* item = find_item(permission);
    if (!item) return fail(bad);
    if (effect != "GRANT" && effect != "DENY" && !(allow_default && effect == "DEFAULT"))
        return fail(bad);
    if (effect == "GRANT" && !item->can_grant)
        return fail(errors::forbidden("PERMISSION_NOT_GRANTABLE"));
    Choice c{effect, std::nullopt};
    if (e.contains("scope") && !e["scope"].is_null()) {
        if (effect != "GRANT" || !item->scoped || !e["scope"].is_string() ||
            !is_scope(e["scope"].get_ref<const std::string&>()))
            return fail(bad);
        c.scope = e["scope"].get<std::string>();
    }
    return std::pair<std::string, Choice>{permission, c};
}

// The result follows the map's order, so entries come back sorted by permission name.
DbResult<std::vector<std::pair<std::string, Choice>>> role_entries(Connection& db,
                                                                   std::int64_t shop_id) {
    const auto m = VM_TRY(role_of(db, shop_id));
    return std::vector<std::pair<std::string, Choice>>(m.begin(), m.end());
}

// This is true only once a role_templates row exists, which store_role creates. Entry rows on
// their own do not count.
DbResult<bool> role_configured(Connection& db, std::int64_t shop_id) {
    auto st =
        VM_TRY(db.prepare("SELECT 1 FROM role_templates WHERE shop_id = ?1 AND role = 'MECHANIC'"));
    st.bind(1, shop_id);
    return VM_TRY(st.step());
}

// Replaces the whole MECHANIC template. Old entries are deleted first, so any permission missing
// from entries falls back to its built-in default. If entries names a permission twice, the ON
// CONFLICT clause keeps the last one. configured_at is stamped even when entries is empty. Member
// rights are not changed here.
DbResult<void> store_role(Connection& db, std::int64_t shop_id,
                          const std::vector<std::pair<std::string, Choice>>& entries) {
    auto del = VM_TRY(
        db.prepare("DELETE FROM role_template_entries WHERE shop_id = ?1 AND role = 'MECHANIC'"));
    VM_TRY_VOID(del.bind(1, shop_id).run());
    for (const auto& [permission, c] : entries) {
        auto ins =
            VM_TRY(db.prepare("INSERT INTO role_template_entries (shop_id, role, "
                              "permission, effect, scope)"
                              " VALUES (?1, 'MECHANIC', ?2, ?3, ?4)"
                              " ON CONFLICT (shop_id, role, permission) DO UPDATE SET"
                              " effect = excluded.effect, scope = excluded.scope"));
        VM_TRY_VOID(
            ins.bind(1, shop_id).bind(2, permission).bind(3, c.effect).bind(4, c.scope).run());
    }
    auto mark = VM_TRY(db.prepare(
        "INSERT INTO role_templates (shop_id, role, configured_at) VALUES (?1, 'MECHANIC',"
        " strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))"
        " ON CONFLICT (shop_id, role) DO UPDATE SET configured_at = excluded.configured_at"));
    VM_TRY_VOID(mark.bind(1, shop_id).run());
    return {};
}

// A missing membership or an OWNER returns success without writing anything. For each catalogue
// item, the member's permission row is inserted when the item is on and deleted when it is off.
// For example, a DENY override on SERVICE_VIEW deletes the row even though the role default is on.
DbResult<void> recompute_member(Connection& db, std::int64_t membership_id) {
    std::int64_t shop_id = 0;
    {
        auto st = VM_TRY(db.prepare("SELECT shop_id, role FROM memberships WHERE id = ?1"));
        st.bind(1, membership_id);
        if (!VM_TRY(st.step())) return {};
        // Owners' rights are left untouched here.
        if (st.text(1) == "OWNER") return {};
        shop_id = st.int64(0);
    }
    const auto role = VM_TRY(role_of(db, shop_id));
    const auto own = VM_TRY(overrides_of(db, membership_id));
    for (const auto& g : kCatalogue) {
        for (const auto& item : g.items) {
            auto o = own.find(item.permission);
            const bool on =
                o != own.end() ? o->second.effect == "GRANT" : role_state(item, role).allowed;
            // Rights outside the catalogue belong to other parts of the shop and are left alone.
            auto st = VM_TRY(db.prepare(
                on ? "INSERT OR IGNORE INTO membership_permissions (membership_id, permission)"
                     " VALUES (?1, ?2)"
                   : "DELETE FROM membership_permissions WHERE membership_id = ?1 AND permission = "
                     "?2"));
            VM_TRY_VOID(st.bind(1, membership_id).bind(2, item.permission).run());
        }
    }
    return {};
}

// Only non-owner members who are not DISABLED are recomputed.
DbResult<void> recompute_shop_staff(Connection& db, std::int64_t shop_id) {
    std::vector<std::int64_t> ids;
    {
        auto st =
            VM_TRY(db.prepare("SELECT id FROM memberships WHERE shop_id = ?1 AND role <> 'OWNER'"
                              " AND status <> 'DISABLED'"));
        st.bind(1, shop_id);
        while (VM_TRY(st.step())) ids.push_back(st.int64(0));
    }
    // All ids are read before the first rewrite, so the SELECT has finished stepping before
    // recompute_member runs its own statements.
    for (auto id : ids) VM_TRY_VOID(recompute_member(db, id));
    return {};
}

// Returns not_found when the membership belongs to another shop or is DISABLED. When the
// membership has no display name, the name falls back to the user's first and last name.
ApiResult<nlohmann::json> member_sheet(Connection& db, std::int64_t shop_id,
                                       std::int64_t membership_id, std::int64_t caller_membership) {
    auto st = VM_TRY(db.prepare(
        "SELECT m.public_id, COALESCE(m.display_name, u.first_name || ' ' || u.last_name), m.role,"
        " m.is_main_owner FROM memberships m JOIN users u ON u.id = m.user_id"
        " WHERE m.id = ?1 AND m.shop_id = ?2 AND m.status <> 'DISABLED'"));
    st.bind(1, membership_id).bind(2, shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    const bool owner = st.text(2) == "OWNER";
    const auto role = VM_TRY(role_of(db, shop_id));
    // Overrides are not read for owners, so their sheet shows no customizations and
    // hasCustomPermissions is false.
    const auto own = owner ? Choices{} : VM_TRY(overrides_of(db, membership_id));
    nlohmann::json groups = nlohmann::json::array();
    for (const auto& g : kCatalogue) {
        nlohmann::json items = nlohmann::json::array();
        for (const auto& item : g.items) {
            auto o = own.find(item.permission);
            items.push_back(item_json(item, role_state(item, role),
                                      o == own.end() ? nullptr : &o->second, owner));
        }
        groups.push_back({{"id", g.id}, {"label", g.label}, {"items", items}});
    }
    return nlohmann::json{
        {"editable", !owner && membership_id != caller_membership},
        {"hasCustomPermissions", !own.empty()},
        {"member",
         {{"membershipId", st.text(0)},
          {"displayName", st.text(1)},
          {"roleLabel", owner ? "Sahip" : "Personel"},
          {"isMainOwner", st.int64(3) != 0}}},
        {"ownership", nullptr},
        {"groups", groups},
    };
}

// Renders the template as item_json would for a member with no overrides, with values from
// template rows or built-in defaults. configured tells whether the template was ever stored.
ApiResult<nlohmann::json> role_template(Connection& db, std::int64_t shop_id, bool can_configure) {
    const auto role = VM_TRY(role_of(db, shop_id));
    nlohmann::json groups = nlohmann::json::array();
    for (const auto& g : kCatalogue) {
        nlohmann::json items = nlohmann::json::array();
        for (const auto& item : g.items)
            items.push_back(item_json(item, role_state(item, role), nullptr, false));
        groups.push_back({{"id", g.id}, {"label", g.label}, {"items", items}});
    }
    const bool configured = VM_TRY(role_configured(db, shop_id));
    return nlohmann::json{
        {"role", "MECHANIC"},       {"roleLabel", "Personel"}, {"canConfigure", can_configure},
        {"configured", configured}, {"introduction", nullptr}, {"groups", groups},
    };
}

}  // namespace velmora::service::personnel
