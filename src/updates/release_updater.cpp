#include "release_updater.h"

#include "minisign.h"
#include "release_manifest.h"
#include "version_text.h"

namespace velmora::updates {
namespace {

struct Configured {
    Origin origin;
    minisign::PublicKey key;
};

Result<Configured, UpdateFailure> read_settings(const UpdaterSettings& settings) {
    auto origin = https_origin(settings.endpoint);
    if (!origin) {
        return fail(origin.error() == UpdateFailure::Insecure ? UpdateFailure::Insecure
                                                              : UpdateFailure::Unsupported);
    }
    auto key = minisign::parse_public_key(settings.public_key);
    if (!key) return fail(UpdateFailure::Unsupported);
    return Configured{*origin, *key};
}

Result<std::optional<Release>, UpdateFailure> find_release(const UpdaterSettings& settings,
                                                           const Origin& origin,
                                                           ReleaseFetcher& fetcher) {
    auto manifest = VM_TRY(fetcher.get(settings.endpoint, kMaxManifestBytes));
    return newer_release(manifest, settings.target, settings.running_version, origin);
}

}  // namespace

std::shared_ptr<ReleaseUpdater> ReleaseUpdater::create(UpdaterSettings settings,
                                                       std::shared_ptr<ReleaseFetcher> fetcher,
                                                       std::shared_ptr<PackageInstaller> installer,
                                                       SessionLockTaker take_session_lock) {
    std::shared_ptr<ReleaseUpdater> updater(new ReleaseUpdater());
    updater->settings_ = std::move(settings);
    updater->fetcher_ = std::move(fetcher);
    updater->installer_ = std::move(installer);
    updater->take_session_lock_ = std::move(take_session_lock);
    return updater;
}

Result<std::optional<std::string>, UpdateFailure> ReleaseUpdater::check() {
    auto configured = VM_TRY(read_settings(settings_));
    if (!fetcher_) return fail(UpdateFailure::Unsupported);
    auto release = VM_TRY(find_release(settings_, configured.origin, *fetcher_));
    if (!release) return std::optional<std::string>();
    return std::optional<std::string>(release->version);
}

Result<void, UpdateFailure> ReleaseUpdater::install() {
    auto configured = VM_TRY(read_settings(settings_));
    if (!fetcher_ || !installer_) return fail(UpdateFailure::Unsupported);
    auto release = VM_TRY(find_release(settings_, configured.origin, *fetcher_));
    if (!release) return fail(UpdateFailure::NotFound);

    // The signature is read before the download, so a release that can never verify costs
    // nothing to refuse.
    if (!release->signature) return fail(UpdateFailure::BadSignature);
    auto signature_file = minisign::from_base64(*release->signature);
    if (!signature_file) return fail(UpdateFailure::BadSignature);

    auto package = VM_TRY(fetcher_->get(release->url, kMaxPackageBytes));
    auto comment = minisign::verified_comment(
        {reinterpret_cast<const std::uint8_t*>(package.data()), package.size()}, *signature_file,
        configured.key);
    if (!comment) return fail(UpdateFailure::BadSignature);
    // The manifest is unsigned: a genuine old package under a manifest claiming a high version
    // would install old code and block every later release, and another platform's package
    // would not run. The signed version and platform must be exactly what is offered.
    auto signed_release = read_release_comment(*comment);
    if (!signed_release || signed_release->version != release->version ||
        signed_release->target != settings_.target)
        return fail(UpdateFailure::BadSignature);
    auto newer = is_newer_version(signed_release->version, settings_.running_version);
    if (!newer || !*newer) return fail(UpdateFailure::BadSignature);

    // No token rotation may run while the installation replaces the program.
    std::shared_ptr<void> session_lock = take_session_lock_ ? take_session_lock_() : nullptr;
    if (!session_lock) return fail(UpdateFailure::Failed);
    return installer_->install(package, release->version);
}

}  // namespace velmora::updates
