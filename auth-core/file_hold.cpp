/*
 * Keeps picked files in memory under random tokens, in a token-keyed map for attachments and an
 * ordered list for import files. Each operation takes the store's mutex, and most first purge
 * holds from an older session generation or past their lifetime. Attachments go through insert,
 * then take marks one in use for an upload, then release drops it or keeps it for another try.
 * Import picks sit between begin_dialog and end_dialog; begin_send freezes the list and end_send
 * unfreezes it and removes what was sent.
 */
#include "file_hold.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <numeric>

#include "multipart.h"

namespace velmora {
namespace {

// These vectors are copied into kPurposes during static initialization, so they must stay defined
// above it.
const std::vector<std::string_view> kPhotoExtensions = {"jpg", "jpeg", "png", "webp"};
const std::vector<std::string_view> kDocumentExtensions = {"jpg", "jpeg", "png", "webp", "pdf"};

// Indexed by Purpose value, so rows must follow the enum's order; the photo purposes need context
// and name a record field, the document purposes allow PDF and name none.
const PurposeInfo kPurposes[] = {
    {"paymentProof", false, "Dekont seçin", "Dekont (JPG, PNG, WebP, PDF)", kDocumentExtensions,
     true, "PAYMENT_PROOF", ""},
    {"entryPhoto", true, "Giriş fotoğrafı seçin", "Fotoğraf (JPG, PNG, WebP)", kPhotoExtensions,
     false, "BEFORE_SERVICE", "vehiclePublicId"},
    {"exitPhoto", true, "Çıkış fotoğrafı seçin", "Fotoğraf (JPG, PNG, WebP)", kPhotoExtensions,
     false, "AFTER_SERVICE", "serviceRecordPublicId"},
    {"expenseDocument", false, "Belge seçin", "Belge (JPG, PNG, WebP, PDF)", kDocumentExtensions,
     true, "INVOICE_OR_RECEIPT", ""},
};

// Serves both stores: a map entry exposes .second, caught by the requires test, while an
// ImportHold is read directly; each stored hold must have non-null data.
template <class Holds>
std::size_t total_bytes(const Holds& holds) {
    return std::accumulate(holds.begin(), holds.end(), std::size_t{0},
                           [](std::size_t sum, const auto& h) {
                               if constexpr (requires { h.second; })
                                   return sum + h.second.data->size();
                               else
                                   return sum + h.data->size();
                           });
}

}  // namespace

std::string random_hex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked, so the loop advances by what arrived, and an
    // interrupted call is retried.
    while (got < bytes) {
        ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // Without the kernel's generator no token can be unguessable; carrying on would hand
        // out predictable tokens, so this is the one place the host stops.
        if (n < 0) std::abort();
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes * 2);
    // Each byte becomes two digits, high nibble first: 0xA7 gives "a7", so 16 bytes give the 32
    // characters is_token accepts.
    for (unsigned char b : raw) {
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 15]);
    }
    return hex;
}

std::optional<Purpose> purpose_named(std::string_view name) {
    // The row index becomes the Purpose, which holds only while kPurposes follows the enum; an
    // unknown name gives nullopt.
    for (std::size_t i = 0; i < std::size(kPurposes); ++i)
        if (kPurposes[i].name == name) return static_cast<Purpose>(i);
    return std::nullopt;
}

const PurposeInfo& purpose_info(Purpose purpose) {
    return kPurposes[static_cast<std::size_t>(purpose)];
}

// ---- attachments -------------------------------------------------------------------------

void FileHolds::purge_locked(std::uint64_t generation, SteadyClock::time_point now) {
    // Drops every hold of another generation and every idle hold past expiry; a hold in use
    // outlives its expiry until release.
    std::erase_if(holds_, [&](const auto& entry) {
        const HeldFile& h = entry.second;
        return h.generation != generation || (!h.in_use && h.expires <= now);
    });
}

Result<HeldFile, std::string_view> FileHolds::insert(HeldFile file,
                                                     const GenerationReader& generation,
                                                     SteadyClock::time_point now,
                                                     const RandomHex& random) {
    std::lock_guard lock(mutex_);
    std::uint64_t current = generation();
    // A generation that moved while the file was read means the session changed, so the file is
    // refused before the map is touched.
    if (current != file.generation) return fail(std::string_view("sessionChanged"));
    purge_locked(current, now);
    std::size_t size = file.data ? file.data->size() : 0;
    if (size == 0) return fail(std::string_view("empty"));
    if (size > kMaxFileBytes) return fail(std::string_view("tooLarge"));
    // The count limit and the combined byte limit both answer "tooMany"; the total is taken after
    // the purge, so expired holds don't count.
    if (holds_.size() >= kMaxHolds || total_bytes(holds_) + size > kMaxTotalBytes)
        return fail(std::string_view("tooMany"));
    std::string token;
    // Up to four draws; a draw matching an existing token is cleared, and four collisions in a row
    // end in "tooMany".
    for (int draw = 0; draw < 4 && token.empty(); ++draw) {
        token = random(16);
        if (holds_.contains(token)) token.clear();
    }
    if (token.empty()) return fail(std::string_view("tooMany"));
    file.token = token;
    // The request id is drawn separately from the token and stays with the hold, since neither
    // take nor release changes it.
    file.upload_request_id = "dsf-" + random(16);
    file.in_use = false;
    file.created = now;
    file.expires = now + kLifetime;
    holds_.emplace(token, file);
    return file;
}

void FileHolds::discard(std::string_view token, std::uint64_t generation,
                        SteadyClock::time_point now) {
    std::lock_guard lock(mutex_);
    purge_locked(generation, now);
    if (auto it = holds_.find(token); it != holds_.end()) holds_.erase(it);
}

Result<HeldFile, std::string_view> FileHolds::take(std::string_view token, std::uint64_t generation,
                                                   SteadyClock::time_point now) {
    std::lock_guard lock(mutex_);
    // A token from another generation is erased and answered "sessionChanged" before the purge,
    // which would otherwise remove it silently and make it read as "unknownToken".
    if (auto it = holds_.find(token); it != holds_.end() && it->second.generation != generation) {
        holds_.erase(it);
        purge_locked(generation, now);
        return fail(std::string_view("sessionChanged"));
    }
    purge_locked(generation, now);
    auto it = holds_.find(token);
    if (it == holds_.end()) return fail(std::string_view("unknownToken"));
    // A second take while the first is in use is refused, so one hold never backs two uploads at
    // once.
    if (it->second.in_use) return fail(std::string_view("busy"));
    it->second.in_use = true;
    // The returned copy shares the bytes through the shared pointer, so they stay usable after the
    // lock is released.
    return it->second;
}

void FileHolds::release(std::string_view token, Release how, SteadyClock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = holds_.find(token);
    if (it == holds_.end()) return;
    if (how == Release::Remove) {
        holds_.erase(it);
        return;
    }
    HeldFile& h = it->second;
    h.in_use = false;
    // Keep pushes the deadline to five minutes from now but never past thirty minutes after
    // creation, and never shortens it. Created at 0 with expiry 900 s: release at 1000 s gives
    // min(1800, 1300) = 1300; at 1600 s gives 1800; at 100 s, 400 loses to 900.
    h.expires = std::max(h.expires, std::min(h.created + kLongestLife, now + kRetryGrace));
}

void FileHolds::clear() {
    std::lock_guard lock(mutex_);
    holds_.clear();
}

std::size_t FileHolds::count() const {
    std::lock_guard lock(mutex_);
    return holds_.size();
}

// ---- import files ------------------------------------------------------------------------

Result<void, std::string_view> ImportHolds::begin_dialog() {
    std::lock_guard lock(mutex_);
    // A pick dialog and a send exclude each other, and only one dialog may be open.
    if (dialog_open_ || sending_) return fail(std::string_view("busy"));
    dialog_open_ = true;
    return {};
}

void ImportHolds::end_dialog() {
    std::lock_guard lock(mutex_);
    dialog_open_ = false;
}

void ImportHolds::purge_locked(std::uint64_t generation, SteadyClock::time_point now) {
    // Import holds have no in-use flag: anything from another generation or at least kLifetime old
    // goes, so a hold created at 0 is gone from 1800 s on.
    std::erase_if(holds_, [&](const ImportHold& h) {
        return h.generation != generation || now - h.created >= kLifetime;
    });
}

Result<ImportHold, std::string_view> ImportHolds::insert(ImportHold hold,
                                                         std::uint64_t noted_generation,
                                                         const GenerationReader& generation,
                                                         SteadyClock::time_point now,
                                                         const RandomHex& random) {
    // Searched here, outside the lock, while the bytes are fresh from the file.
    hold.may_hold_boundary = may_hold_boundary(*hold.data);
    std::lock_guard lock(mutex_);
    std::uint64_t current = generation();
    // The caller notes the generation before reading the file; a mismatch means the session
    // changed during the read.
    if (current != noted_generation) return fail(std::string_view("sessionChanged"));
    purge_locked(current, now);
    if (holds_.size() >= kMaxHolds) return fail(std::string_view("tooMany"));
    if (total_bytes(holds_) + hold.data->size() > kMaxTotalBytes)
        return fail(std::string_view("totalTooLarge"));
    std::string token;
    for (int draw = 0; draw < 4 && token.empty(); ++draw) {
        token = random(16);
        if (std::any_of(holds_.begin(), holds_.end(),
                        [&](const ImportHold& h) { return h.token == token; }))
            token.clear();
    }
    // Four collisions in a row answer "invalidRequest" here, not a limit error.
    if (token.empty()) return fail(std::string_view("invalidRequest"));
    hold.token = std::move(token);
    hold.generation = current;
    hold.created = now;
    // Appending keeps pick order.
    holds_.push_back(hold);
    return hold;
}

Result<void, std::string_view> ImportHolds::discard(std::string_view token) {
    std::lock_guard lock(mutex_);
    // Removal is refused while a send runs so the batch and the list agree; an unknown token is a
    // silent success.
    if (sending_) return fail(std::string_view("busy"));
    std::erase_if(holds_, [&](const ImportHold& h) { return h.token == token; });
    return {};
}

Result<ImportHolds::Batch, std::string_view> ImportHolds::begin_send(
    const std::vector<std::string>& tokens, const GenerationReader& generation,
    SteadyClock::time_point now) {
    std::lock_guard lock(mutex_);
    if (dialog_open_ || sending_) return fail(std::string_view("busy"));
    if (tokens.empty()) return fail(std::string_view("required"));
    if (tokens.size() > kMaxHolds) return fail(std::string_view("tooMany"));
    // Each token must have the token form and appear once; duplicates are found against all
    // earlier tokens, cheap for at most ten.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!is_token(tokens[i])) return fail(std::string_view("invalidRequest"));
        for (std::size_t j = 0; j < i; ++j)
            if (tokens[j] == tokens[i]) return fail(std::string_view("invalidRequest"));
    }
    std::uint64_t current = generation();
    auto find = [&](const std::string& token) {
        return std::find_if(holds_.begin(), holds_.end(),
                            [&](const ImportHold& h) { return h.token == token; });
    };
    // This pass runs before the purge so that a hold from another generation answers
    // "sessionChanged" instead of vanishing into "unknownToken"; an expired hold answers
    // "unknownToken".
    for (const std::string& token : tokens) {
        auto it = find(token);
        if (it == holds_.end()) return fail(std::string_view("unknownToken"));
        if (it->generation != current) return fail(std::string_view("sessionChanged"));
        if (now - it->created >= kLifetime) return fail(std::string_view("unknownToken"));
    }
    purge_locked(current, now);
    Batch batch{{}, current};
    std::size_t total = 0;
    for (const std::string& token : tokens) {
        auto it = find(token);
        if (it == holds_.end()) return fail(std::string_view("unknownToken"));
        total += it->data->size();
        batch.holds.push_back(*it);
    }
    // sending_ is set only after every check passes, so a refusal leaves it unset.
    if (total > kMaxTotalBytes) return fail(std::string_view("totalTooLarge"));
    sending_ = true;
    return batch;
}

void ImportHolds::end_send(const std::vector<std::string>* sent_tokens) {
    std::lock_guard lock(mutex_);
    sending_ = false;
    // Null means nothing was delivered: the list unfreezes and every hold stays for another try;
    // otherwise only the listed tokens are removed.
    if (sent_tokens == nullptr) return;
    std::erase_if(holds_, [&](const ImportHold& h) {
        return std::find(sent_tokens->begin(), sent_tokens->end(), h.token) != sent_tokens->end();
    });
}

void ImportHolds::clear() {
    std::lock_guard lock(mutex_);
    holds_.clear();
}

std::size_t ImportHolds::count() const {
    std::lock_guard lock(mutex_);
    return holds_.size();
}

}  // namespace velmora
