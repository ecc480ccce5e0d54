#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "install_tree.h"
#include "package_builder.h"
#include "package_unpack.h"

namespace velmora::updates {
namespace {

namespace fs = std::filesystem;
using testing::Entry;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "velmora-tree-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// Lays out <tree>/versions/<version>/ from the package and points `current` at it, the way
// scripts/install-user does.
fs::path make_installation(const fs::path& tree, const std::string& version) {
    fs::create_directories(tree / "versions" / version);
    EXPECT_TRUE(unpack_package(testing::build_package(testing::program_tree(version)),
                               tree / "versions" / version)
                    .ok());
    fs::create_directory_symlink(fs::path("versions") / version, tree / "current");
    return tree / "versions" / version / "bin/velmora";
}

std::string run(const fs::path& program) {
    std::string out;
    FILE* p = ::popen(program.c_str(), "r");
    if (!p) return out;
    std::array<char, 256> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

TEST(InstallTree, UpdatesAPerUserInstallationAndTheProgramStartsFromTheNewVersion) {
    TempDir home;
    const fs::path tree = home.path / "velmora";
    fs::path old_program = make_installation(tree, "0.3.0");
    ASSERT_EQ(run(tree / "current/bin/velmora"), "velmora 0.3.0\n");

    auto found = InstallTree::tree_of(old_program);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(fs::equivalent(*found, tree));
    // Started through the link, the program still finds its tree.
    EXPECT_TRUE(InstallTree::tree_of(tree / "current/bin/velmora").has_value());

    auto installer = InstallTree::create(tree);
    ASSERT_TRUE(
        installer->install(testing::build_package(testing::program_tree("0.3.1")), "0.3.1").ok());
    EXPECT_EQ(fs::read_symlink(tree / "current"), fs::path("versions/0.3.1"));
    EXPECT_EQ(run(tree / "current/bin/velmora"), "velmora 0.3.1\n");
    EXPECT_EQ(fs::read_symlink(tree / "versions/0.3.1/share/velmora/latest"), "notes.txt");
    // The version that was running stays until the next update; nothing else is left behind.
    EXPECT_EQ(run(old_program), "velmora 0.3.0\n");
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(tree / "versions")) ++entries;
    EXPECT_EQ(entries, 2u);
    for (auto& e : fs::directory_iterator(tree))
        EXPECT_FALSE(e.path().filename().string().starts_with(".current-"));
}

TEST(InstallTree, AnInterruptedUpdateLeavesTheOldVersionRunning) {
    TempDir home;
    const fs::path tree = home.path / "velmora";
    make_installation(tree, "0.3.0");
    auto installer = InstallTree::create(tree);

    auto with_tail = [](std::vector<Entry> tail) {
        auto entries = testing::program_tree("0.3.1");
        entries.insert(entries.end(), tail.begin(), tail.end());
        return testing::build_package(entries);
    };
    std::string truncated = testing::build_package(testing::program_tree("0.3.1"));
    truncated.resize(truncated.size() / 2);
    auto no_program = testing::program_tree("0.3.1");
    no_program.erase(no_program.begin() + 1);
    const std::string packages[] = {
        truncated,
        testing::build_package(no_program),
        with_tail({{"lib/evil", Entry::Symlink, "../../../.."}}),
        "not a package at all",
    };
    for (const auto& package : packages) {
        EXPECT_FALSE(installer->install(package, "0.3.1").ok());
        EXPECT_EQ(fs::read_symlink(tree / "current"), fs::path("versions/0.3.0"));
        EXPECT_EQ(run(tree / "current/bin/velmora"), "velmora 0.3.0\n");
        EXPECT_FALSE(fs::exists(tree / "versions/0.3.1"));
    }
    // What a killed process left behind does not block the next attempt.
    fs::create_directories(tree / "versions/0.3.1/bin");
    std::ofstream(tree / "versions/0.3.1/bin/velmora") << "half written";
    fs::create_directories(tree / "versions/.incoming-deadbeef");
    ASSERT_TRUE(
        installer->install(testing::build_package(testing::program_tree("0.3.1")), "0.3.1").ok());
    EXPECT_EQ(run(tree / "current/bin/velmora"), "velmora 0.3.1\n");
    EXPECT_FALSE(fs::exists(tree / "versions/.incoming-deadbeef"));
}

TEST(InstallTree, ProgramsInstalledAnotherWayAreNotUpdated) {
    TempDir home;
    fs::create_directories(home.path / "usr/bin");
    std::ofstream(home.path / "usr/bin/velmora") << "x";
    fs::create_directories(home.path / "t/versions/0.3.0/bin");
    std::ofstream(home.path / "t/versions/0.3.0/bin/velmora") << "x";  // no `current` beside
    fs::create_directories(home.path / "u/versions/latest/bin");
    std::ofstream(home.path / "u/versions/latest/bin/velmora") << "x";
    fs::create_directory_symlink("versions/latest", home.path / "u/current");
    for (const char* program : {"usr/bin/velmora", "t/versions/0.3.0/bin/velmora",
                                "u/versions/latest/bin/velmora", "missing/bin/velmora"})
        EXPECT_FALSE(InstallTree::tree_of(home.path / program).has_value()) << program;
    // This test binary runs from a build folder.
    EXPECT_EQ(InstallTree::for_running_program(), nullptr);
}

TEST(PackageUnpack, RefusesEntriesThatReachOutsideTheFolder) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
    } cases[] = {
        {"absolute path", {{"/tmp/velmora-evil", Entry::File, "x"}}},
        {"dot-dot step", {{"bin/../../evil", Entry::File, "x"}}},
        {"absolute link", {{"bin/sh", Entry::Symlink, "/bin/sh"}}},
        {"link climbing out", {{"bin/up", Entry::Symlink, "../../outside"}}},
        {"write through a link", {{"out", Entry::Symlink, "."}, {"out/x", Entry::File, "x"}}},
        {"link chain leading out",
         {{"self", Entry::Symlink, "."}, {"esc", Entry::Symlink, "self/.."}}},
        {"hard link", {{"a", Entry::File, "x"}, {"b", Entry::Hardlink, "/etc/passwd"}}},
        {"device", {{"dev/null", Entry::CharDevice}}},
        {"fifo", {{"pipe", Entry::Fifo}}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path into = dir.path / "into";
        fs::create_directories(into);
        EXPECT_FALSE(unpack_package(testing::build_package(c.entries), into).ok()) << c.what;
        EXPECT_FALSE(fs::exists(dir.path / "evil")) << c.what;
        EXPECT_FALSE(fs::exists(dir.path / "x")) << c.what;
    }

    TempDir dir;
    ASSERT_TRUE(
        unpack_package(testing::build_package({{"bin/tool", Entry::File, "#!/bin/sh\n", 04755},
                                               {"lib/a.so", Entry::File, "so"},
                                               {"lib/a.so.1", Entry::Symlink, "a.so"},
                                               {"share/doc", Entry::Symlink, "../lib"}}),
                       dir.path)
            .ok());
    struct stat st {};
    ASSERT_EQ(::stat((dir.path / "bin/tool").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07000, 0u) << "no set-user-id bit survives";
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(fs::read_symlink(dir.path / "lib/a.so.1"), "a.so");
}

}  // namespace
}  // namespace velmora::updates
