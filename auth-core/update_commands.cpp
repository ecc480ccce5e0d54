/*
 * Runs the update check and install commands against the Updater held in HostContext, and turns
 * each UpdateFailure into a {code, message} error value whose message is user-facing text. Both
 * commands take the same RunningFlag on ctx.updates.running first, so a check and an install never
 * overlap. A caller that finds the flag taken gets Busy without waiting. Busy is reported before
 * Unsupported, and the flag is released when the command returns.
 */
#include "update_commands.h"

namespace velmora {
namespace {

// Holds the one-operation flag for the life of a command, whatever way it ends.
class RunningFlag {
  public:
    // exchange returns the earlier value, so only the caller that moved the flag from false to
    // true holds it.
    explicit RunningFlag(std::atomic<bool>& flag) : flag_(flag), held_(!flag.exchange(true)) {}
    ~RunningFlag() {
        // A command that found the flag already set must not clear it, or the running operation
        // would lose its claim.
        if (held_) flag_.store(false);
    }
    // Copying would release the flag twice.
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
    bool held() const { return held_; }

  private:
    std::atomic<bool>& flag_;
    bool held_;
};

}  // namespace

Json update_error_value(UpdateFailure failure) {
    auto value = [](const char* code, const char* message) {
        return Json{{"code", code}, {"message", message}};
    };
    switch (failure) {
        case UpdateFailure::Offline:
            return value("offline",
                         "Güncelleme sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edip "
                         "tekrar deneyin.");
        case UpdateFailure::NotFound:
            return value("notFound",
                         "Güncelleme bilgisi sunucuda bulunamadı. Biraz sonra tekrar deneyin.");
        case UpdateFailure::BadAnswer:
            return value("badAnswer",
                         "Güncelleme sunucusunun yanıtı beklenen biçimde değil. Biraz sonra "
                         "tekrar deneyin.");
        case UpdateFailure::BadSignature:
            return value("badSignature",
                         "Güncelleme dosyasının imzası doğrulanamadı. Kurulum yapılmadı.");
        case UpdateFailure::Insecure:
            return value("insecure", "Güncelleme adresi güvenli değil. Kurulum yapılmadı.");
        case UpdateFailure::Unsupported:
            return value("unsupported",
                         "Güncelleme yalnızca kurulu masaüstü uygulamasında yapılır.");
        case UpdateFailure::Busy:
            return value("busy", "Güncelleme işlemi zaten sürüyor.");
        case UpdateFailure::Failed:
            break;
    }
    // Failed, and any value outside the listed cases, ends here.
    return value("failed", "Güncelleme tamamlanamadı. Biraz sonra tekrar deneyin.");
}

CommandOutcome handle_update_check(const Json&, HostContext& ctx) {
    RunningFlag flag(ctx.updates.running);
    if (!flag.held()) return fail(update_error_value(UpdateFailure::Busy));
    if (!ctx.updates.updater) return fail(update_error_value(UpdateFailure::Unsupported));
    auto release = ctx.updates.updater->check();
    if (!release) return fail(update_error_value(release.error()));
    // A nullopt release means the running version is the newest; version is then null, never an
    // empty string.
    if (!*release) return Json{{"available", false}, {"version", nullptr}};
    return Json{{"available", true}, {"version", **release}};
}

CommandOutcome handle_update_install(const Json&, HostContext& ctx) {
    RunningFlag flag(ctx.updates.running);
    if (!flag.held()) return fail(update_error_value(UpdateFailure::Busy));
    if (!ctx.updates.updater) return fail(update_error_value(UpdateFailure::Unsupported));
    auto installed = ctx.updates.updater->install();
    if (!installed) return fail(update_error_value(installed.error()));
    return Json(nullptr);
}

}  // namespace velmora
