#pragma once
// Files the user picked, held in memory under random tokens so the UI never sees a path or the
// bytes. Two stores: attachments (file_pick / file_upload) and import files (import_pick /
// import_send). Each guards its map with its own mutex, held only for map work.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_kind.h"
#include "result.h"

namespace velmora {

using SteadyClock = std::chrono::steady_clock;
using SharedBytes = std::shared_ptr<const std::string>;
using GenerationReader = std::function<std::uint64_t()>;
// Lower-case hex of n random bytes; tests replace it to force collisions.
using RandomHex = std::function<std::string(std::size_t bytes)>;

enum class Purpose : std::uint8_t { PaymentProof = 0, EntryPhoto, ExitPhoto, ExpenseDocument };

struct PurposeInfo {
    std::string_view name;
    bool needs_context;
    std::string_view dialog_title;
    std::string_view filter_name;
    std::vector<std::string_view> extensions;
    bool pdf_allowed;
    std::string_view upload_kind;  // the "kind" field of the upload
    std::string_view id_field;     // empty: the upload names no record
};
std::optional<Purpose> purpose_named(std::string_view name);
const PurposeInfo& purpose_info(Purpose purpose);

struct HeldFile {
    std::string token;
    std::string name;
    SharedBytes data;
    PickedKind kind = PickedKind::Jpeg;
    Purpose purpose = Purpose::PaymentProof;
    std::optional<std::string> context;
    std::string upload_request_id;
    std::uint64_t generation = 0;
    bool in_use = false;
    SteadyClock::time_point created;
    SteadyClock::time_point expires;
};

enum class Release { Remove, Keep };

class FileHolds {
  public:
    static constexpr std::size_t kMaxHolds = 12;
    static constexpr std::size_t kMaxTotalBytes = 134'217'728;
    static constexpr std::size_t kMaxFileBytes = 15'728'640;
    static constexpr std::chrono::seconds kLifetime{900};
    static constexpr std::chrono::seconds kRetryGrace{300};
    static constexpr std::chrono::seconds kLongestLife{1800};

    // Fills token, request id, generation and times; the error is a file error code.
    Result<HeldFile, std::string_view> insert(HeldFile file, const GenerationReader& generation,
                                              SteadyClock::time_point now, const RandomHex& random);
    void discard(std::string_view token, std::uint64_t generation, SteadyClock::time_point now);
    // Marks the hold in use and answers a copy sharing its bytes.
    Result<HeldFile, std::string_view> take(std::string_view token, std::uint64_t generation,
                                            SteadyClock::time_point now);
    void release(std::string_view token, Release how, SteadyClock::time_point now);
    void clear();
    std::size_t count() const;

  private:
    void purge_locked(std::uint64_t generation, SteadyClock::time_point now);

    mutable std::mutex mutex_;
    std::map<std::string, HeldFile, std::less<>> holds_;
};

struct ImportHold {
    std::string token;
    std::string name;
    SharedBytes data;
    ImportKind kind = ImportKind::Csv;
    bool may_hold_boundary = true;  // set by insert, from the bytes
    std::uint64_t generation = 0;
    SteadyClock::time_point created;
};

// The import list keeps pick order and admits one dialog or one send at a time; while a send
// runs the list is frozen without holding the mutex across the network.
class ImportHolds {
  public:
    static constexpr std::size_t kMaxHolds = 10;
    static constexpr std::size_t kMaxTotalBytes = 83'886'080;
    static constexpr std::size_t kMaxFileBytes = 20'971'520;
    static constexpr std::chrono::seconds kLifetime{1800};

    // Each returns an import error code on refusal.
    Result<void, std::string_view> begin_dialog();
    void end_dialog();
    // Under the mutex: generation check, purge, limits, token draw.
    Result<ImportHold, std::string_view> insert(ImportHold hold, std::uint64_t noted_generation,
                                                const GenerationReader& generation,
                                                SteadyClock::time_point now,
                                                const RandomHex& random);
    Result<void, std::string_view> discard(std::string_view token);
    // Checks and collects the tokens' holds in order and sets sending; the caller must call
    // end_send on every way out. Answers the holds and the generation read under the mutex.
    struct Batch {
        std::vector<ImportHold> holds;
        std::uint64_t generation;
    };
    Result<Batch, std::string_view> begin_send(const std::vector<std::string>& tokens,
                                               const GenerationReader& generation,
                                               SteadyClock::time_point now);
    void end_send(const std::vector<std::string>* sent_tokens);
    void clear();
    std::size_t count() const;

  private:
    void purge_locked(std::uint64_t generation, SteadyClock::time_point now);

    mutable std::mutex mutex_;
    std::vector<ImportHold> holds_;
    bool dialog_open_ = false;
    bool sending_ = false;
};

std::string random_hex(std::size_t bytes);

}  // namespace velmora
