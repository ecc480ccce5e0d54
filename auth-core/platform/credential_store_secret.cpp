// Secret Service backend (gnome-keyring, KWallet's bridge, …) through libsecret. Only the
// default collection is used, and a locked one is a failure: unlocking would raise a password
// prompt on a worker thread in the middle of a request, and a plain-file fallback would put
// the refresh token on disk in the clear.
#include <libsecret/secret.h>

#include <memory>

#include "build_config.h"
#include "platform/credential_store.h"

namespace velmora {
namespace {

// Deleters that let unique_ptr release each GLib and libsecret object with its own free function,
// on every return path.
struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct HashTableUnref {
    void operator()(GHashTable* p) const { g_hash_table_unref(p); }
};
struct ValueUnref {
    void operator()(SecretValue* p) const { secret_value_unref(p); }
};
struct ErrorFree {
    void operator()(GError* p) const { g_error_free(p); }
};
// A search result owns a reference to each item as well as the list itself, so both are released
// together.
struct ItemListFree {
    void operator()(GList* p) const { g_list_free_full(p, g_object_unref); }
};

using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using ItemPtr = std::unique_ptr<SecretItem, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using ItemList = std::unique_ptr<GList, ItemListFree>;

// The schema name is not matched: items are found by their three attributes alone, which is
// the identity the Windows store gives the same credential.
const SecretSchema kSchema = {
    "Velmora.Kavento.Refresh",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

AttributesPtr attributes_for(const std::string& target) {
    // The table frees keys and values with g_free, so each must be a fresh heap copy. The views
    // are copied by length because a string_view's data need not end in a null.
    AttributesPtr attrs(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attrs.get(), g_strdup("service"),
                        g_strndup(kCredentialService.data(), kCredentialService.size()));
    g_hash_table_insert(attrs.get(), g_strdup("user"),
                        g_strndup(kCredentialUser.data(), kCredentialUser.size()));
    g_hash_table_insert(attrs.get(), g_strdup("target"), g_strdup(target.c_str()));
    return attrs;
}

Result<ServicePtr, StoreFailure> connect() {
    GError* raw = nullptr;
    // OPEN_SESSION sets up the session libsecret needs to transfer secret values. Any GError is
    // freed through error, and a null service is reported as Unavailable.
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    ErrorPtr error(raw);
    if (!service) return fail(StoreFailure::Unavailable);
    return service;
}

// The default collection, or nothing when the service has none yet.
Result<CollectionPtr, StoreFailure> default_collection(SecretService* service) {
    GError* raw = nullptr;
    // COLLECTION_NONE fetches the collection without loading its items, since only its lock state
    // is read.
    CollectionPtr collection(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    ErrorPtr error(raw);
    // An error while resolving the alias counts as an unreachable store. A null collection without
    // an error is passed on empty.
    if (error) return fail(StoreFailure::Unavailable);
    if (collection && secret_collection_get_locked(collection.get()))
        return fail(StoreFailure::Locked);
    return collection;
}

Result<ItemList, StoreFailure> search(SecretService* service, const std::string& target,
                                      SecretSearchFlags flags) {
    AttributesPtr attrs = attributes_for(target);
    GError* raw = nullptr;
    ItemList items(secret_service_search_sync(
        service, &kSchema, attrs.get(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags),
        nullptr, &raw));
    ErrorPtr error(raw);
    if (error) return fail(StoreFailure::Refused);
    return items;
}

class SecretServiceStore final : public CredentialStore {
  public:
    Result<std::optional<std::string>, StoreFailure> get(std::string_view target) override {
        // Each call connects anew, and no connection is kept between calls. The collection is
        // fetched only so that an unreachable or locked store fails before the search; its value
        // is dropped.
        ServicePtr service = VM_TRY(connect());
        VM_TRY_VOID(default_collection(service.get()));
        ItemList items =
            VM_TRY(search(service.get(), std::string(target), SECRET_SEARCH_LOAD_SECRETS));
        // Only the first matching item is read, and any later match is ignored.
        for (GList* l = items.get(); l != nullptr; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            // A locked item or an item without a value ends the call with Locked or Refused rather
            // than being skipped.
            if (secret_item_get_locked(item)) return fail(StoreFailure::Locked);
            ValuePtr value(secret_item_get_secret(item));
            if (!value) return fail(StoreFailure::Refused);
            gsize length = 0;
            // The secret is copied by its length, so it is not cut short at a null byte.
            const gchar* bytes = secret_value_get(value.get(), &length);
            return std::optional<std::string>(std::string(bytes, length));
        }
        return std::optional<std::string>();
    }

    Result<void, StoreFailure> set(std::string_view target, std::string_view secret) override {
        ServicePtr service = VM_TRY(connect());
        CollectionPtr collection = VM_TRY(default_collection(service.get()));
        // Unlike get and remove, a missing default collection fails here, because there is no
        // collection to create the item in.
        if (!collection) return fail(StoreFailure::Unavailable);
        const std::string target_text(target);
        AttributesPtr attrs = attributes_for(target_text);
        ValuePtr value(
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
        const std::string label =
            std::string(build::kProductName) + " — Kavento oturumu (" + target_text + ")";
        GError* raw = nullptr;
        // CREATE_REPLACE overwrites an item with the same attributes instead of adding a second
        // one, which makes set a replace. The label only names the item for keyring browsers.
        ItemPtr item(secret_item_create_sync(collection.get(), &kSchema, attrs.get(), label.c_str(),
                                             value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr,
                                             &raw));
        ErrorPtr error(raw);
        // A null item is the failure signal; any GError is just freed.
        if (!item) return fail(StoreFailure::Refused);
        return {};
    }

    Result<void, StoreFailure> remove(std::string_view target) override {
        ServicePtr service = VM_TRY(connect());
        VM_TRY_VOID(default_collection(service.get()));
        ItemList items = VM_TRY(search(service.get(), std::string(target), SECRET_SEARCH_NONE));
        // Every matching item is deleted, and the first deletion that fails stops the loop,
        // leaving earlier items deleted. No match at all counts as success.
        for (GList* l = items.get(); l != nullptr; l = l->next) {
            GError* raw = nullptr;
            const bool deleted =
                secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, &raw);
            ErrorPtr error(raw);
            if (!deleted) return fail(StoreFailure::Refused);
        }
        return {};
    }
};

}  // namespace

std::shared_ptr<CredentialStore> make_secret_service_store() {
    // The store holds no state, so one instance can be shared or several created.
    return std::make_shared<SecretServiceStore>();
}

}  // namespace velmora
