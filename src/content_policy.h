#pragma once
// The content security policy of every HTML page the program serves, and the name of the
// command channel it admits.
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// WebKit's script message channel has no URL of its own, so the policy names this scheme for
// it. Nothing answers on it: connect-src admits no address that reaches a network.
inline constexpr std::string_view kCommandScheme = "velmora-ipc";

// The policy, directive by directive in its fixed order. `script_hashes` are the
// "sha256-<base64>" sources of inline scripts the shell itself places in the page.
std::string content_security_policy(std::span<const std::string> script_hashes = {});

// "sha256-<base64>" of a script's text, as script-src expects it.
std::string script_hash_source(std::string_view script);

}  // namespace velmora
