/*
 * Tests option parsing and secret-file loading. Repeated --trusted-proxy flags keep their
 * addresses in order. A host name, a prefix, an empty value and a bare "0" each make parsing fail.
 * One file is then walked through several states. It is refused while missing, and is not created.
 * It is refused while too short. It is refused while readable by others, and its mode is left
 * untouched. Once it holds 64 bytes readable by owner and group only, it loads unchanged and is
 * accepted by --secret-file.
 */
#include "http/options.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace velmora::service {
namespace {

TEST(Options, ATrustedProxyIsAnAddress) {
    auto ok = parse_options(
        {"--data-dir", "/tmp/x", "--trusted-proxy", "127.0.0.1", "--trusted-proxy", "::1"});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->trusted_proxies, (std::vector<std::string>{"127.0.0.1", "::1"}));
    for (const char* bad : {"localhost", "127.0.0.1/8", "", "0"})
        EXPECT_FALSE(parse_options({"--data-dir", "/tmp/x", "--trusted-proxy", bad})) << bad;
}

TEST(Options, ASharedSecretFileIsReadAsItStandsAndNeverMade) {
    // The process id in the directory name keeps concurrent test runs from sharing one file.
    const auto dir =
        std::filesystem::temp_directory_path() / ("velmora-secret-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "signing.key").string();
    EXPECT_FALSE(load_secret_file(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    std::ofstream(path) << "too short";
    EXPECT_FALSE(load_secret_file(path));
    const std::string secret(64, 'a');
    std::ofstream(path, std::ios::trunc) << secret;
    namespace fs = std::filesystem;
    // Readable by everyone: refused, and the operator's file is left as it was.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(load_secret_file(path));
    // others_read is still set, so the refused load did not change the file's permissions.
    EXPECT_TRUE((fs::status(path).permissions() & fs::perms::others_read) != fs::perms::none);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    auto read = load_secret_file(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, secret);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::group_read);
    auto parsed = parse_options({"--data-dir", dir.string(), "--secret-file", path});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->secret_file, path);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::service
