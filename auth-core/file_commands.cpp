/*
 * Handles picking, discarding and viewing of single files held for later upload. A pick checks the
 * purpose and its context id, allows one dialog at a time through pick_busy, and reads the chosen
 * file. It then identifies the type from the bytes and stores the file in ctx.files.holds under a
 * token, with the session generation noted before the dialog. Every rejection here is a File-set
 * error value, except view, which answers with Document-set errors.
 */
#include "file_commands.h"

#include "auth_state.h"
#include "chosen_file.h"
#include "file_errors.h"
#include "file_state.h"
#include "http_policy.h"
#include "platform/platform.h"

namespace velmora {
namespace {

CommandOutcome file_failure(std::string_view code) {
    return fail(file_error(FileErrorSet::File, code));
}

// Clears a busy flag on every way out of a handler.
struct FlagRelease {
    std::atomic<bool>& flag;
    ~FlagRelease() { flag.store(false); }
};

}  // namespace

CommandOutcome handle_file_pick(const Json& args, HostContext& ctx) {
    auto purpose = purpose_named(args.at("purpose").get_ref<const std::string&>());
    if (!purpose) return file_failure("invalidRequest");
    const PurposeInfo& info = purpose_info(*purpose);
    std::optional<std::string> context;
    if (auto it = args.find("context"); it != args.end() && !it->is_null())
        context = it->get<std::string>();
    // A purpose that needs context requires a public-id context; one that does not refuses any
    // context given. A null context and an absent one both count as none.
    if (info.needs_context ? !(context && is_public_id(*context)) : context.has_value())
        return file_failure("invalidRequest");

    bool expected = false;
    // Only one pick at a time: a second call while a dialog is up fails with busy instead of
    // waiting.
    if (!ctx.files.pick_busy.compare_exchange_strong(expected, true)) return file_failure("busy");
    const std::uint64_t generation = ctx.auth.session_generation.load();
    std::optional<std::vector<std::filesystem::path>> chosen;
    {
        // Scoped to the dialog alone, so the flag is cleared as soon as the dialog closes, before
        // the file is read.
        FlagRelease release{ctx.files.pick_busy};
        if (!ctx.platform.dialogs) return file_failure("unreadable");
        std::vector<std::string> patterns;
        for (std::string_view ext : info.extensions) patterns.push_back("*." + std::string(ext));
        chosen = ctx.platform.dialogs->open(
            OpenDialogRequest{std::string(info.dialog_title),
                              {FileFilter{std::string(info.filter_name), std::move(patterns)}},
                              false});
    }
    if (!chosen || chosen->empty()) return Json(nullptr);
    // A session change while the dialog was open fails the pick instead of holding a file for the
    // new session.
    if (ctx.auth.session_generation.load() != generation) return file_failure("sessionChanged");
    const std::filesystem::path& path = chosen->front();
    if (!path_is_safe(path.string())) return file_failure("unreadable");

    auto bytes = read_chosen_file(path, FileHolds::kMaxFileBytes);
    if (!bytes) return file_failure("unreadable");
    if ((*bytes)->empty()) return file_failure("empty");
    if ((*bytes)->size() > FileHolds::kMaxFileBytes) return file_failure("tooLarge");
    // The type comes from the bytes, not the file name; HEIF images get their own code, heic,
    // rather than unsupported.
    Sniffed sniffed = sniff(**bytes);
    if (sniffed == Sniffed::Heif) return file_failure("heic");
    auto kind = picked_kind_of(sniffed);
    if (!kind) return file_failure("unsupported");
    // PDF is accepted only for purposes that allow it; for any other purpose it fails as
    // photoOnly.
    if (*kind == PickedKind::Pdf && !info.pdf_allowed) return file_failure("photoOnly");

    HeldFile file;
    file.name = picked_display_name(path.filename().string(), *kind);
    file.data = std::move(bytes).value();
    file.kind = *kind;
    file.purpose = *purpose;
    file.context = context;
    // The generation from before the dialog is stored with the file, and insert also gets a
    // callback that reads the current one.
    file.generation = generation;
    auto held = ctx.files.holds.insert(
        std::move(file), [&] { return ctx.auth.session_generation.load(); }, ctx.files.now(),
        ctx.files.random);
    if (!held) return file_failure(held.error());
    return Json{{"token", held->token},
                {"name", held->name},
                {"size", held->data->size()},
                {"kind", picked_kind_info(held->kind).ui_name}};
}

CommandOutcome handle_file_discard(const Json& args, HostContext& ctx) {
    const std::string& token = args.at("token").get_ref<const std::string&>();
    if (!is_token(token)) return file_failure("invalidRequest");
    // Whatever discard finds, the command answers null once the token's shape is valid.
    ctx.files.holds.discard(token, ctx.auth.session_generation.load(), ctx.files.now());
    return Json(nullptr);
}

CommandOutcome handle_file_view(const Json& args, HostContext&) {
    const std::string& id = args.at("id").get_ref<const std::string&>();
    // Stored files are not delivered to the page in this version; a valid id still gets its
    // own answer so the UI can tell "not available" from "bad request".
    return fail(
        file_error(FileErrorSet::Document, is_public_id(id) ? "storageNotSet" : "invalidRequest"));
}

}  // namespace velmora
