#pragma once
// The per-user installation: <tree>/versions/<version>/ holds each installed program and
// <tree>/current is a link to the one that runs. An update unpacks into a new versioned folder
// and then replaces the link in one rename, so a program interrupted at any point before that
// rename keeps the old version running, and one after it starts the new one.
#include <filesystem>
#include <memory>
#include <optional>

#include "release_updater.h"

namespace velmora::updates {

// The program inside a version folder; a package without it is refused.
inline constexpr std::string_view kProgramInTree = "bin/velmora";

class InstallTree final : public PackageInstaller {
  public:
    // The tree that holds `program`, or nullopt when the program does not run from
    // <tree>/versions/<v>/ with <tree>/current beside it.
    static std::optional<std::filesystem::path> tree_of(const std::filesystem::path& program);

    // The installer for the running program, or nullptr when it was installed another way.
    static std::shared_ptr<InstallTree> for_running_program();
    static std::shared_ptr<InstallTree> create(std::filesystem::path tree);

    Result<void, UpdateFailure> install(std::string_view package,
                                        std::string_view version) override;

    const std::filesystem::path& root() const { return root_; }

  private:
    explicit InstallTree(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path root_;
};

}  // namespace velmora::updates
