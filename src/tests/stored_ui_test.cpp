// The stored UI files: lookup, decompression, content types and what the scheme answers.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_server.h"
#include "assets.h"
#include "content_policy.h"

namespace velmora {
namespace {

// Compresses at quality 5 with the default window; the buffer is the largest possible output plus
// slack, then trimmed to the size the encoder reports.
std::vector<unsigned char> brotli(const std::string& raw) {
    size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
    std::vector<unsigned char> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                      reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                      out.data()));
    out.resize(size);
    return out;
}

// entries points into page_z and script_z, so these must stay declared before it so that they are
// built first.
struct StoredUiFiles : ::testing::Test {
    const std::string page = "<!doctype html><title>ç</title>";
    const std::string script = "console.log('ğ')";
    std::vector<unsigned char> page_z = brotli(page), script_z = brotli(script);
    // Each entry is path, compressed data, compressed size, size once decompressed. The third
    // reuses the script under a path with non-ASCII letters and a space.
    std::vector<assets::AssetEntry> entries = {
        {"/index.html", page_z.data(), page_z.size(), page.size()},
        {"/assets/app-1x.js", script_z.data(), script_z.size(), script.size()},
        {"/assets/ş ı.css", script_z.data(), script_z.size(), script.size()},
        // Claims more bytes than its data holds: a damaged table.
        {"/broken.js", script_z.data(), script_z.size(), script.size() + 1},
    };
};

TEST_F(StoredUiFiles, ReadsBackWhatWasStored) {
    auto store = AssetStore::create(entries);
    ASSERT_TRUE(store);
    EXPECT_EQ(*store->read("/index.html"), page);
    EXPECT_EQ(*store->read("/assets/app-1x.js"), script);
    // An unknown path and a damaged entry both read as empty rather than returning wrong text.
    EXPECT_FALSE(store->read("/missing.js"));
    EXPECT_FALSE(store->read("/broken.js"));
}

// A table without "/index.html", or one with the same path twice, is refused as a whole.
TEST_F(StoredUiFiles, RefusesATableThatCannotServeTheWindow) {
    auto no_index = entries;
    no_index.erase(no_index.begin());
    EXPECT_FALSE(AssetStore::create(no_index));
    auto twice = entries;
    twice.push_back(entries[1]);
    EXPECT_FALSE(AssetStore::create(twice));
}

TEST_F(StoredUiFiles, ServesByOriginAndPath) {
    auto store = AssetStore::create(entries);
    ASSERT_TRUE(store);
    AssetServer server(*store, content_security_policy());
    struct Case {
        const char* uri;
        int status;
        const char* type;
    };
    // "/" serves the index; query and fragment are ignored; percent-encoded UTF-8 decodes to the
    // stored path; ".." resolves to "/index.html". A NUL, another host, a port or another scheme
    // gets 404 as plain text.
    const Case cases[] = {
        {"velmora://app/index.html", 200, "text/html"},
        {"velmora://app/", 200, "text/html"},
        {"velmora://app/index.html?x=1#top", 200, "text/html"},
        {"velmora://app/assets/app-1x.js", 200, "text/javascript"},
        {"velmora://app/assets/%C5%9F%20%C4%B1.css", 200, "text/css"},
        {"velmora://app/assets/../index.html", 200, "text/html"},
        {"velmora://app/nothing.js", 404, "text/plain"},
        {"velmora://app/assets/%00.js", 404, "text/plain"},
        {"velmora://app/broken.js", 404, "text/plain"},
        {"velmora://application/index.html", 404, "text/plain"},
        {"velmora://app:80/index.html", 404, "text/plain"},
        {"https://app/index.html", 404, "text/plain"},
    };
    for (const auto& c : cases) {
        ServedFile f = server.serve(c.uri);
        EXPECT_EQ(f.status, c.status) << c.uri;
        EXPECT_EQ(f.content_type, c.type) << c.uri;
    }
}

// The policy header goes on HTML responses only, as the index and script cases show.
TEST_F(StoredUiFiles, OnlyHtmlCarriesThePolicy) {
    auto store = AssetStore::create(entries);
    ASSERT_TRUE(store);
    AssetServer server(*store, content_security_policy());
    auto header = [](const ServedFile& f, const std::string& name) -> std::string {
        for (const auto& [k, v] : f.headers)
            if (k == name) return v;
        return "";
    };
    EXPECT_EQ(header(server.serve("velmora://app/index.html"), "Content-Security-Policy"),
              content_security_policy());
    EXPECT_EQ(header(server.serve("velmora://app/assets/app-1x.js"), "Content-Security-Policy"),
              "");
}

TEST(ContentPolicy, IsWrittenDirectiveByDirectiveInItsOrder) {
    EXPECT_EQ(content_security_policy(),
              "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; "
              "img-src 'self' data:; connect-src velmora-ipc:; object-src 'none'; "
              "base-uri 'none'; frame-src 'none'");
    // The expected hash is fixed text, so any change in how the hash is computed or written fails
    // here.
    const std::string hash = script_hash_source("");
    EXPECT_EQ(hash, "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    // A hash source is added, quoted, to script-src after 'self'.
    EXPECT_NE(content_security_policy({&hash, 1}).find("script-src 'self' '" + hash + "';"),
              std::string::npos);
}

// Extensions match regardless of case (".JS"), a dot in a folder name is not an extension, and
// unknown or missing extensions give application/octet-stream.
TEST(ContentType, FollowsTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/a/b.JS", "text/javascript"},
        {"/f/inter.woff2", "font/woff2"},
        {"/i/logo.svg", "image/svg+xml"},
        {"/dir.v2/file", "application/octet-stream"},
        {"/noext", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

// Checks the table that is built into the program, not the test fixture: it must pass the store's
// checks and its index must contain a script tag.
TEST(StoredUi, TheBuiltTableHoldsAPageThatLoadsItsScripts) {
    auto store = AssetStore::create({assets::kEntries, assets::kEntryCount});
    ASSERT_TRUE(store) << store.error();
    auto index = store->read("/index.html");
    ASSERT_TRUE(index);
    EXPECT_NE(index->find("<script"), std::string::npos);
}

}  // namespace
}  // namespace velmora
