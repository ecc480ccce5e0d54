#include "install_tree.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include "package_unpack.h"
#include "version_text.h"

namespace velmora::updates {
namespace fs = std::filesystem;
namespace {

std::string random_suffix() {
    std::array<unsigned char, 8> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) out += {kHex[b >> 4], kHex[b & 0xF]};
    return out;
}

// A rename is only durable once the folder that holds it has been written out.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool is_program(const fs::path& path) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    return !ec && fs::is_regular_file(st) &&
           (st.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

}  // namespace

std::optional<fs::path> InstallTree::tree_of(const fs::path& program) {
    std::error_code ec;
    fs::path real = fs::canonical(program, ec);
    if (ec) return std::nullopt;
    for (fs::path dir = real.parent_path(); dir.has_relative_path(); dir = dir.parent_path()) {
        fs::path versions = dir.parent_path();
        if (versions.filename() != "versions") continue;
        if (!is_release_version(dir.filename().string())) continue;
        fs::path tree = versions.parent_path();
        if (fs::is_symlink(fs::symlink_status(tree / "current", ec))) return tree;
    }
    return std::nullopt;
}

std::shared_ptr<InstallTree> InstallTree::for_running_program() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return nullptr;
    auto tree = tree_of(self);
    if (!tree) return nullptr;
    return create(*tree);
}

std::shared_ptr<InstallTree> InstallTree::create(fs::path tree) {
    if (sodium_init() < 0) return nullptr;
    return std::shared_ptr<InstallTree>(new InstallTree(std::move(tree)));
}

Result<void, UpdateFailure> InstallTree::install(std::string_view package,
                                                 std::string_view version) {
    // The version names a folder: only a checked version text may do that.
    if (!is_release_version(version) || version.find('/') != std::string_view::npos)
        return fail(UpdateFailure::BadAnswer);
    const fs::path versions = root_ / "versions";
    const fs::path staging = versions / (".incoming-" + random_suffix());
    const fs::path final_dir = versions / std::string(version);
    std::error_code ec;

    std::error_code cur_ec;
    fs::path running = fs::canonical(root_ / "current", cur_ec);
    if (!cur_ec && fs::equivalent(running, final_dir, ec))
        return fail(UpdateFailure::Failed);  // never unpack over the program that runs

    if (!fs::create_directory(staging, ec) || ec) return fail(UpdateFailure::Failed);
    auto cleanup = [&] { fs::remove_all(staging, ec); };
    if (!unpack_package(package, staging) || !is_program(staging / std::string(kProgramInTree))) {
        cleanup();
        return fail(UpdateFailure::Failed);
    }
    // A folder of this version left by an interrupted attempt is not trusted: replace it.
    if (fs::exists(fs::symlink_status(final_dir, ec))) fs::remove_all(final_dir, ec);
    fs::rename(staging, final_dir, ec);
    if (ec) {
        cleanup();
        return fail(UpdateFailure::Failed);
    }
    sync_folder(versions);

    const fs::path next_link = root_ / (".current-" + random_suffix());
    fs::create_symlink(fs::path("versions") / std::string(version), next_link, ec);
    if (ec) return fail(UpdateFailure::Failed);
    fs::rename(next_link, root_ / "current", ec);
    if (ec) {
        fs::remove(next_link, ec);
        return fail(UpdateFailure::Failed);
    }
    sync_folder(root_);

    // Keep the new version and the one that was running (it may still be running now); older
    // versions and leftovers of failed attempts only take space.
    for (const auto& entry : fs::directory_iterator(versions, ec)) {
        std::error_code item_ec;
        if (fs::equivalent(entry.path(), final_dir, item_ec)) continue;
        if (!cur_ec && fs::equivalent(entry.path(), running, item_ec)) continue;
        fs::remove_all(entry.path(), item_ec);
    }
    return {};
}

}  // namespace velmora::updates
