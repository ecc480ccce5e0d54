// The release signer as a maker runs it: its key files, its refusal to leave a secret key in a
// repository, and a manifest the updater accepts.
#ifdef VELMORA_SIGN_RELEASE
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "json.h"
#include "minisign.h"
#include "package_builder.h"
#include "release_manifest.h"

namespace velmora::updates {
namespace {

namespace fs = std::filesystem;

int run(const std::string& args) {
    return std::system(
        (std::string(VELMORA_SIGN_RELEASE) + " " + args + " >/dev/null 2>&1").c_str());
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(SignRelease, KeysSignaturesAndManifestFitTogether) {
    std::string templ = (fs::temp_directory_path() / "velmora-sign-XXXXXX").string();
    const fs::path dir = ::mkdtemp(templ.data());
    const fs::path secret = dir / "release.key", pub = dir / "release.pub";
    std::ofstream(dir / "pw") << "s3cret\n";

    ASSERT_EQ(run("keygen --secret-key " + secret.string() + " --public-key " + pub.string() +
                  " --password-file " + (dir / "pw").string()),
              0);
    struct stat st {};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(run("keygen --secret-key " + secret.string() + " --public-key " + pub.string() +
                  " --no-password"),
              0)
        << "an existing secret key is never overwritten";

    // This test runs inside the project's work tree.
    const fs::path in_repo = fs::path(VELMORA_SOURCE_DIR) / "build-h7-should-not-exist.key";
    EXPECT_NE(run("keygen --secret-key " + in_repo.string() + " --public-key " +
                  (dir / "x.pub").string() + " --no-password"),
              0);
    EXPECT_FALSE(fs::exists(in_repo));

    const fs::path package = dir / "velmora-0.3.1.tar.gz";
    std::ofstream(package, std::ios::binary)
        << testing::build_package(testing::program_tree("0.3.1"));
    const std::string sign_args = "sign --secret-key " + secret.string() + " --package " +
                                  package.string() +
                                  " --version 0.3.1 --url https://updates.example.test/p.tar.gz"
                                  " --manifest " +
                                  (dir / "latest.json").string();
    EXPECT_NE(run(sign_args + " --no-password"), 0) << "wrong password";
    ASSERT_EQ(run(sign_args + " --password-file " + (dir / "pw").string()), 0);

    auto key = minisign::parse_public_key(slurp(pub));
    ASSERT_TRUE(key.has_value());
    Json manifest = Json::parse(slurp(dir / "latest.json"));
    EXPECT_EQ(manifest["version"], "0.3.1");
    auto& entry = manifest["platforms"]["linux-x86_64"];
    EXPECT_EQ(entry["url"], "https://updates.example.test/p.tar.gz");
    auto signature = minisign::from_base64(entry["signature"].get<std::string>());
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(*signature, slurp(package.string() + ".minisig"));
    std::string data = slurp(package);
    auto comment = minisign::verified_comment(
        {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, *signature, *key);
    ASSERT_TRUE(comment.has_value());
    auto signed_release = read_release_comment(*comment);
    ASSERT_TRUE(signed_release.has_value()) << *comment;
    EXPECT_EQ(signed_release->version, "0.3.1");
    EXPECT_EQ(signed_release->target, "linux-x86_64");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora::updates
#endif
