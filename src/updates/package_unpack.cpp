/*
 * Streams a gzip tar from memory through libarchive's reader and writes each accepted entry under
 * the target folder with libarchive's disk writer. Each entry's path is split into components and
 * refused if it is absolute or climbs with "..". It is also compared with the symbolic links the
 * package has already written, so no later entry lands through one of them. Link targets are
 * checked once per link while reading, and again after every entry is written, by resolving each
 * link on disk against the canonical folder. The first refusal or write error ends the unpack with
 * a short message.
 */
#include "package_unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmora::updates {
namespace {

// Lets unique_ptr free the reader on every return path, including each early failure below.
struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// The path's components with "." dropped; nullopt for an absolute path or any "..".
std::optional<std::vector<std::string>> relative_parts(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs once past the last slash. For "a/b/" the parts are "a" and "b", then an empty
    // part that is dropped, then start becomes 5 and the loop ends. "./a/./b" gives {"a","b"}, and
    // "." alone gives no parts.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(start, slash - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = slash + 1;
    }
    return parts;
}

// A link target is resolved from the link's own folder and must not climb above the root.
bool link_stays_inside(const std::vector<std::string>& link_parts, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    // depth counts how many folders below the root resolution currently stands, starting at the
    // link's own folder. For link "x/y/l", depth starts at 2: target "../../a" reaches 0 and
    // passes, while "../../../a" drops to -1 and fails.
    long depth = static_cast<long>(link_parts.size()) - 1;
    size_t start = 0;
    while (start <= target.size()) {
        size_t slash = target.find('/', start);
        if (slash == std::string_view::npos) slash = target.size();
        std::string_view part = target.substr(start, slash - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = slash + 1;
    }
    return true;
}

}  // namespace

Result<void, std::string> unpack_package(std::string_view package,
                                         const std::filesystem::path& into) {
    std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
    std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
    if (!in || !out) return fail(std::string("archive setup"));
    // Reading is limited to the gzip filter and the tar format.
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    // Owners and special bits are never restored. Writing through links is prevented below,
    // by path, since libarchive's own check would also refuse a linked home folder.
    archive_write_disk_set_options(out.get(),
                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_TIME);
    // The reader takes the package bytes in place rather than from a file.
    if (archive_read_open_memory(in.get(), package.data(), package.size()) != ARCHIVE_OK)
        return fail(std::string("not an archive"));

    archive_entry* entry = nullptr;
    bool any = false;
    // Component paths of each symbolic link written so far, matched by prefix below.
    std::set<std::vector<std::string>> links;
    for (;;) {
        int rc = archive_read_next_header(in.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK) return fail(std::string("unreadable entry"));
        const char* name = archive_entry_pathname(entry);
        // A missing pathname becomes "", which relative_parts refuses.
        auto parts = relative_parts(name ? name : "");
        if (!parts) return fail(std::string("path outside the folder"));
        if (parts->empty()) continue;  // the archive's own "./"
        // Every prefix is tried, including the whole path. Under link "l", both "l/x" and a second
        // entry named "l" are refused.
        for (size_t n = 1; n <= parts->size(); ++n)
            if (links.contains(std::vector<std::string>(parts->begin(), parts->begin() + n)))
                return fail(std::string("entry through a link"));
        // Hard links are refused before the type switch, whatever file type the entry reports.
        if (archive_entry_hardlink(entry) != nullptr) return fail(std::string("hard link"));
        switch (archive_entry_filetype(entry)) {
            case AE_IFREG:
            case AE_IFDIR:
                break;
            case AE_IFLNK: {
                const char* target = archive_entry_symlink(entry);
                if (!target || !link_stays_inside(*parts, target))
                    return fail(std::string("link leaves the folder"));
                // A link is recorded only after its own target has passed the check.
                links.insert(*parts);
                break;
            }
            default:
                return fail(std::string("special file"));
        }
        std::filesystem::path dest = into;
        for (const auto& p : *parts) dest /= p;
        // The entry is rewritten to its full destination so the writer places it under `into`.
        archive_entry_set_pathname(entry, dest.c_str());
        // The mask keeps only owner rwx and group/other r-x. For example, 04777 becomes 0755,
        // losing setuid and group/other write.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return fail(std::string("cannot write ") + name);
        // Only entries with a positive size have data copied. Folders and links skip this step.
        if (archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                int r = archive_read_data_block(in.get(), &block, &size, &offset);
                if (r == ARCHIVE_EOF) break;
                if (r != ARCHIVE_OK) return fail(std::string("truncated archive"));
                if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
                    return fail(std::string("cannot write ") + name);
            }
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return fail(std::string("cannot finish ") + name);
        // Set only after an entry is fully written, so an archive holding only "./" still counts
        // as empty.
        any = true;
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK) return fail(std::string("cannot close"));
    if (!any) return fail(std::string("empty archive"));

    // Each link stayed inside on its own, but a chain ("a" -> ".", "b" -> "a/..") can still
    // lead out; only the links as they now lie on disk can tell.
    std::error_code ec;
    // Canonical, so a folder reached through a link still compares correctly with resolved link
    // paths.
    auto root = std::filesystem::canonical(into, ec);
    if (ec) return fail(std::string("folder vanished"));
    for (const auto& parts : links) {
        std::filesystem::path link = into;
        for (const auto& p : parts) link /= p;
        auto resolved = std::filesystem::weakly_canonical(link, ec);
        if (ec) return fail(std::string("unresolvable link"));
        auto rel = resolved.lexically_relative(root);
        // lexically_relative is empty when no relative path exists. A link resolving to the folder
        // itself gives ".", which passes, while one resolving to its parent gives "..", which is
        // refused.
        if (rel.empty() || *rel.begin() == "..") return fail(std::string("link leaves the folder"));
    }
    return {};
}

}  // namespace velmora::updates
