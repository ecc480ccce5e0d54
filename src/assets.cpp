/*
 * Indexes the embedded UI files by path and decompresses one with Brotli each time it is read.
 * create builds the index once, rejecting a duplicate path or a table without /index.html.
 * contains and read look paths up by exact string. content_type_for chooses a type from the
 * extension alone. The index keys are string_views into each entry's path, so the entries must
 * outlive the store.
 */
#include "assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace velmora {

Result<AssetStore, std::string> AssetStore::create(std::span<const assets::AssetEntry> entries) {
    AssetStore store;
    for (const auto& e : entries) {
        // emplace returns false in .second when the path is already indexed, which is how a
        // duplicate is detected.
        if (!store.index_.emplace(std::string_view(e.path), &e).second)
            return fail("stored UI file listed twice: " + std::string(e.path));
    }
    if (!store.contains("/index.html")) return fail(std::string("stored UI has no /index.html"));
    return store;
}

bool AssetStore::contains(std::string_view path) const {
    return index_.contains(path);
}

Result<std::string, std::string> AssetStore::read(std::string_view path) const {
    auto it = index_.find(path);
    if (it == index_.end()) return fail("no stored UI file " + std::string(path));
    const assets::AssetEntry& e = *it->second;
    // The buffer is sized to raw_size in advance. The one-shot decoder fails if the data would
    // need more space, and the produced check catches data that decodes shorter.
    std::string out(e.raw_size, '\0');
    size_t produced = out.size();
    auto rc =
        BrotliDecoderDecompress(e.size, e.data, &produced, reinterpret_cast<uint8_t*>(out.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || produced != e.raw_size)
        return fail("stored UI file is damaged: " + std::string(path));
    return out;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes = {{
        {"html", "text/html"},    {"js", "text/javascript"},    {"mjs", "text/javascript"},
        {"css", "text/css"},      {"json", "application/json"}, {"map", "application/json"},
        {"svg", "image/svg+xml"}, {"png", "image/png"},         {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},   {"gif", "image/gif"},         {"webp", "image/webp"},
        {"avif", "image/avif"},   {"ico", "image/x-icon"},      {"woff2", "font/woff2"},
        {"woff", "font/woff"},    {"ttf", "font/ttf"},          {"otf", "font/otf"},
        {"txt", "text/plain"},    {"wasm", "application/wasm"},
    }};
    // A dot before the last slash belongs to a directory, so "/a.b/readme" gets octet-stream.
    // "/app.JS" is lowercased to "js" and gets text/javascript.
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    std::string ext(path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [e, type] : kTypes)
        if (e == ext) return type;
    return "application/octet-stream";
}

}  // namespace velmora
