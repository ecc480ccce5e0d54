#include <gtest/gtest.h>

#include "release_manifest.h"
#include "release_url.h"
#include "version_text.h"

namespace velmora::updates {
namespace {

TEST(VersionText, ReleaseVersionsAndTheirOrder) {
    for (const char* ok : {"0.3.1", "10.0.0", "1.2.3-beta.1", "1.2.3+build-7", "0.0.0"})
        EXPECT_TRUE(is_release_version(ok)) << ok;
    const std::string sixty_five = "1.2.3-" + std::string(59, 'a');
    for (const std::string& bad :
         std::vector<std::string>{"0.4", "0.4.0.1", "01.2.3", "1.02.3", "1.2.03", "v1.2.3",
                                  "1.2.3-", "1.2.3 ", "1..3", "", "1.2.3-a_b", sixty_five})
        EXPECT_FALSE(is_release_version(bad)) << bad;
    EXPECT_TRUE(is_release_version(sixty_five.substr(0, 64)));

    struct Case {
        const char* candidate;
        const char* running;
        bool newer;
    } cases[] = {
        {"0.3.1", "0.3.0", true},
        {"0.4.0", "0.3.9", true},
        {"1.0.0", "0.99.99", true},
        {"0.3.0", "0.3.0", false},
        {"0.2.9", "0.3.0", false},
        {"0.3.10", "0.3.9", true},
        {"0.3.0", "0.3.0-rc.1", true},
        {"0.3.0-rc.1", "0.3.0", false},
        {"0.3.0+2", "0.3.0", false},
        {"100000000000000000000.0.0", "99999999999999999999.0.0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_newer_version(c.candidate, c.running), c.newer)
            << c.candidate << " vs " << c.running;
}

TEST(ReleaseUrl, OnlyHttpsFromTheManifestsOwnHostAndPort) {
    auto origin = https_origin("https://updates.example.test/kavento/linux-x86_64/latest.json");
    ASSERT_TRUE(origin.ok());
    EXPECT_EQ(origin->port, 443);
    struct Case {
        const char* url;
        std::optional<UpdateFailure> failure;
    } cases[] = {
        {"https://updates.example.test/p/velmora-0.3.1.tar.gz", std::nullopt},
        {"https://UPDATES.example.test:443/p.tar.gz", std::nullopt},
        {"https://updates.example.test:8443/p.tar.gz", UpdateFailure::Insecure},
        {"https://mirror.example.test/p.tar.gz", UpdateFailure::Insecure},
        {"http://updates.example.test/p.tar.gz", UpdateFailure::Insecure},
        {"ftp://updates.example.test/p.tar.gz", UpdateFailure::Insecure},
        {"https://user:pw@updates.example.test/p.tar.gz", UpdateFailure::Insecure},
        {"https://user@updates.example.test/p.tar.gz", UpdateFailure::Insecure},
        {"updates.example.test/p.tar.gz", UpdateFailure::BadAnswer},
        {"https://", UpdateFailure::BadAnswer},
    };
    for (const auto& c : cases) {
        auto r = check_package_url(c.url, *origin);
        if (c.failure) {
            ASSERT_FALSE(r.ok()) << c.url;
            EXPECT_EQ(r.error(), *c.failure) << c.url;
        } else {
            EXPECT_TRUE(r.ok()) << c.url;
        }
    }
}

TEST(ReleaseManifest, NewestVersionForThisTargetOnly) {
    Origin origin{"updates.example.test", 443};
    auto manifest = [](const std::string& version, const std::string& target = "linux-x86_64",
                       const std::string& url = "https://updates.example.test/p.tar.gz") {
        return manifest_text(version, "notes", "2026-12-01T00:00:00Z", target, url, "sig\n");
    };
    auto newer = newer_release(manifest("0.4.0"), "linux-x86_64", "0.3.0", origin);
    ASSERT_TRUE(newer.ok());
    ASSERT_TRUE(newer->has_value());
    EXPECT_EQ((*newer)->version, "0.4.0");
    EXPECT_EQ((*newer)->url, "https://updates.example.test/p.tar.gz");

    for (const char* not_newer : {"0.3.0", "0.2.9"}) {
        auto r = newer_release(manifest(not_newer), "linux-x86_64", "0.3.0", origin);
        ASSERT_TRUE(r.ok()) << not_newer;
        EXPECT_FALSE(r->has_value()) << not_newer;
    }
    struct Case {
        std::string text;
        UpdateFailure failure;
    } cases[] = {
        {manifest("0.4"), UpdateFailure::BadAnswer},
        {manifest("0.4.0-" + std::string(60, 'x')), UpdateFailure::BadAnswer},
        {manifest("0.4.0", "windows-x86_64"), UpdateFailure::NotFound},
        {manifest("0.4.0", "linux-x86_64", "http://updates.example.test/p.tar.gz"),
         UpdateFailure::Insecure},
        {"not json", UpdateFailure::BadAnswer},
        {R"({"version": 4})", UpdateFailure::BadAnswer},
        {R"({"version": "0.4.0"})", UpdateFailure::BadAnswer},
        {R"({"version": "0.4.0", "platforms": {"linux-x86_64": {"signature": "x"}}})",
         UpdateFailure::BadAnswer},
        {R"({"version": "0.4.0", "platforms": {"linux-x86_64": "https://x"}})",
         UpdateFailure::BadAnswer},
    };
    for (const auto& c : cases) {
        auto r = newer_release(c.text, "linux-x86_64", "0.3.0", origin);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.failure) << c.text;
    }
}

}  // namespace
}  // namespace velmora::updates
