/*
 * Builds the content security policy string that every served page carries, and turns a script's
 * text into the SHA-256 source form that script-src accepts. The two are meant to be used
 * together: hashes from script_hash_source go into content_security_policy's list.
 */
#include "content_policy.h"

#include <glib.h>

namespace velmora {

std::string content_security_policy(std::span<const std::string> script_hashes) {
    std::string script_src = "'self'";
    // Each hash is quoted and appended after 'self'. For example, {"sha256-A", "sha256-B"} gives
    // "'self' 'sha256-A' 'sha256-B'", and an empty span leaves only 'self'.
    for (const auto& h : script_hashes) script_src += " '" + h + "'";
    return "default-src 'self'; script-src " + script_src +
           "; style-src 'self'; font-src 'self'; img-src 'self' data:; connect-src " +
           std::string(kCommandScheme) + ":; object-src 'none'; base-uri 'none'; frame-src 'none'";
}

std::string script_hash_source(std::string_view script) {
    guint8 digest[32];
    // This is an in/out length: it starts at the buffer's 32 bytes, which is the SHA-256 digest
    // size.
    gsize len = sizeof digest;
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(script.data()),
                      static_cast<gssize>(script.size()));
    g_checksum_get_digest(sum, digest, &len);
    g_checksum_free(sum);
    gchar* b64 = g_base64_encode(digest, len);
    std::string out = "sha256-" + std::string(b64);
    g_free(b64);
    return out;
}

}  // namespace velmora
