/*
 * Reads the release manifest into the offered release, builds and reads the tab-separated trusted
 * comment that a release signature carries, and writes the manifest a signer publishes.
 * newer_release checks the fields in order and stops at the first problem. Only a version newer
 * than the running one goes on to the platform entry and the address rule.
 */
#include "release_manifest.h"

#include "json.h"
#include "minisign.h"
#include "version_text.h"

namespace velmora::updates {

Result<std::optional<Release>, UpdateFailure> newer_release(std::string_view manifest_text,
                                                            std::string_view target,
                                                            std::string_view running_version,
                                                            const Origin& manifest_origin) {
    // The third argument turns off exceptions, so text that is not JSON yields a discarded value
    // instead of throwing.
    Json manifest = Json::parse(manifest_text, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) return fail(UpdateFailure::BadAnswer);
    auto version = manifest.find("version");
    if (version == manifest.end() || !version->is_string()) return fail(UpdateFailure::BadAnswer);
    const std::string& text = version->get_ref<const std::string&>();
    if (!is_release_version(text)) return fail(UpdateFailure::BadAnswer);
    auto newer = is_newer_version(text, running_version);
    if (!newer) return fail(UpdateFailure::Failed);  // the running version itself is malformed
    // Not newer is a success with no release. The platforms are then never read, so they may be
    // absent or malformed.
    if (!*newer) return std::optional<Release>();

    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object())
        return fail(UpdateFailure::BadAnswer);
    auto entry = platforms->find(std::string(target));
    // A manifest without this platform is NotFound, kept apart from a malformed entry.
    if (entry == platforms->end()) return fail(UpdateFailure::NotFound);
    if (!entry->is_object()) return fail(UpdateFailure::BadAnswer);
    auto url = entry->find("url");
    if (url == entry->end() || !url->is_string()) return fail(UpdateFailure::BadAnswer);
    Release release{text, url->get<std::string>(), std::nullopt};
    // The address rule runs before the release is returned, so no returned release points outside
    // the allowed origin.
    VM_TRY_VOID(check_package_url(release.url, manifest_origin));
    // A missing or non-string signature leaves the field empty. It is not an error here.
    if (auto sig = entry->find("signature"); sig != entry->end() && sig->is_string())
        release.signature = sig->get<std::string>();
    return std::optional<Release>(std::move(release));
}

std::optional<std::string> release_comment(std::int64_t timestamp, std::string_view file_name,
                                           std::string_view version, std::string_view target) {
    // A version such as "1.2\n" refuses the whole comment instead of ending a field early.
    for (std::string_view value : {file_name, version, target})
        if (value.find_first_of("\t\r\n") != std::string_view::npos) return std::nullopt;
    // For example, 17, "p.tar.gz", "1.2.0" and "linux-x86_64" give
    // "timestamp:17\tfile:p.tar.gz\tversion:1.2.0\tplatform:linux-x86_64".
    std::string comment = "timestamp:" + std::to_string(timestamp) + "\tfile:";
    comment.append(file_name).append("\tversion:").append(version);
    comment.append("\tplatform:").append(target);
    return comment;
}

std::optional<SignedRelease> read_release_comment(std::string_view comment) {
    std::optional<std::string> version, target;
    while (true) {
        // Each pass reads the text up to the next tab. Fields with other names, such as timestamp
        // and file, are skipped.
        std::size_t tab = comment.find('\t');
        std::string_view field = comment.substr(0, tab);
        auto take = [&](std::string_view name, std::optional<std::string>& into) {
            // The name must be followed by ':', so "versions:2" and a bare "version" are ignored.
            // "version:" sets an empty value, which is refused below.
            if (!field.starts_with(name) || field.size() <= name.size() ||
                field[name.size()] != ':')
                return true;
            if (into) return false;  // a second value could say anything
            into = std::string(field.substr(name.size() + 1));
            return true;
        };
        // Both names are tried on each field. A repeated version or platform refuses the comment.
        if (!take("version", version) || !take("platform", target)) return std::nullopt;
        if (tab == std::string_view::npos) break;
        comment.remove_prefix(tab + 1);
    }
    if (!version || !target || version->empty() || target->empty()) return std::nullopt;
    return SignedRelease{std::move(*version), std::move(*target)};
}

std::string manifest_text(std::string_view version, std::string_view notes,
                          std::string_view pub_date, std::string_view target, std::string_view url,
                          std::string_view signature_file) {
    // The signature file is stored as Base64, so its line breaks fit in one JSON string that the
    // updater decodes with from_base64.
    Json platform = {
        {"signature",
         minisign::to_base64({reinterpret_cast<const std::uint8_t*>(signature_file.data()),
                              signature_file.size()})},
        {"url", url}};
    Json manifest = {{"version", version},
                     {"notes", notes},
                     {"pub_date", pub_date},
                     {"platforms", {{std::string(target), platform}}}};
    // Two-space indentation with a final newline.
    return manifest.dump(2) + "\n";
}

}  // namespace velmora::updates
