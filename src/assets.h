#pragma once
// Lookup and decompression of the stored UI files.
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "asset_table.h"
#include "result.h"

namespace velmora {

class AssetStore {
  public:
    // Refuses a table without "/index.html" or with a path stored twice: either means the
    // build embedded the wrong folder, and the window would open on nothing.
    static Result<AssetStore, std::string> create(std::span<const assets::AssetEntry> entries);

    bool contains(std::string_view path) const;
    // The file's bytes, decompressed; fails when the path is unknown or the data is damaged.
    Result<std::string, std::string> read(std::string_view path) const;
    std::size_t size() const { return index_.size(); }

  private:
    AssetStore() = default;
    std::unordered_map<std::string_view, const assets::AssetEntry*> index_;
};

// The content type served for a path, by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace velmora
