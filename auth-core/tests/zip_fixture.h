#pragma once
// A tiny stored-only ZIP writer for tests: enough structure for the central directory walk.
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

inline void put_le(std::string& out, std::uint32_t v, int bytes) {
    // Wider fields than four bytes are zero-filled past the value.
    for (int i = 0; i < bytes; ++i)
        out.push_back(i < 4 ? static_cast<char>((v >> (8 * i)) & 0xFF) : '\0');
}

inline std::string zip_of(const std::vector<std::string>& names, const std::string& comment = "") {
    std::string data, central;
    for (const std::string& name : names) {
        std::uint32_t offset = data.size();
        data += std::string("PK\x03\x04", 4);
        put_le(data, 20, 2);
        put_le(data, 0, 2 + 2 + 2 + 2 + 4 + 4 + 4);  // flags .. sizes, all zero
        put_le(data, name.size(), 2);
        put_le(data, 0, 2);
        data += name;
        central += std::string("PK\x01\x02", 4);
        put_le(central, 20, 2);
        put_le(central, 20, 2);
        put_le(central, 0, 2 + 2 + 2 + 2 + 4 + 4 + 4);
        put_le(central, name.size(), 2);
        put_le(central, 0, 2 + 2 + 2 + 2 + 4);  // extra, comment, disk, internal, external
        put_le(central, offset, 4);
        central += name;
    }
    std::string out = data + central;
    out += std::string("PK\x05\x06", 4);
    put_le(out, 0, 4);
    put_le(out, names.size(), 2);
    put_le(out, names.size(), 2);
    put_le(out, central.size(), 4);
    put_le(out, data.size(), 4);
    put_le(out, comment.size(), 2);
    out += comment;
    if (names.empty()) out = std::string("PK\x03\x04", 4) + out.substr(0);
    return out;
}

}  // namespace velmora
