/*
 * Sends a code message by one of two routes, chosen on every call by whether
 * VELMORA_SMS_GATEWAY_URL is set: an HTTPS POST of JSON to that gateway, or one line appended to
 * sms-outbox in the data directory. send_sign_in_code writes both the phone text and the outbox
 * line and leaves the choice to send_sms. Failures come back as short texts that name the gateway
 * or the file.
 */
#include "auth/sign_in_sms.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

namespace velmora::service {
namespace {

// An unset variable and an empty one both read as an empty string, which callers take as not
// configured.
std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string message_text(const std::string& code, int minutes) {
    return "Velmora giriş kodunuz: " + code + ". Kod " + std::to_string(minutes) +
           " dakika geçerlidir. Bu kodu kimseyle paylaşmayın.";
}

Result<void, std::string> post_to_gateway(const std::string& url, const std::string& phone,
                                          const std::string& text) {
    constexpr std::string_view kScheme = "https://";
    if (!url.starts_with(kScheme)) return fail(std::string("the SMS gateway must be https"));
    const std::string rest = url.substr(kScheme.size());
    // For rest "gw:8443/send" this gives authority "gw:8443", host "gw", port 8443 and path
    // "/send". With no slash, the whole rest is the authority and the path is "/".
    const auto slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string host = authority;
    int port = 443;
    if (const auto colon = authority.rfind(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        // atoi gives 0 for a port that is not a number, and the range check below refuses 0.
        port = std::atoi(authority.c_str() + colon + 1);
    }
    // An authority that carries a user part before "@" is refused instead of being passed on as a
    // host name.
    if (host.empty() || host.find('@') != std::string::npos || port <= 0 || port > 65535)
        return fail(std::string("the SMS gateway address is malformed"));

    httplib::SSLClient client(host, port);
    client.enable_server_certificate_verification(true);
    // A non-empty VELMORA_SMS_GATEWAY_CA names the file of trusted certificates used for that
    // check.
    if (const auto ca = setting("VELMORA_SMS_GATEWAY_CA"); !ca.empty())
        client.set_ca_cert_path(ca.c_str());
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_write_timeout(10);
    httplib::Headers headers;
    if (const auto token = setting("VELMORA_SMS_GATEWAY_TOKEN"); !token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    const nlohmann::json body = {{"to", phone}, {"text", text}};
    auto answer = client.Post(path, headers, body.dump(), "application/json");
    // A missing answer, from a failed connection, handshake or timeout, fails here; any 2xx
    // status, such as 202, succeeds.
    if (!answer) return fail(std::string("the SMS gateway could not be reached"));
    if (answer->status < 200 || answer->status > 299)
        return fail("the SMS gateway answered " + std::to_string(answer->status));
    return {};
}

Result<void, std::string> append_to_outbox(const std::string& data_dir, const std::string& line) {
    const std::string path = data_dir + "/sms-outbox";
    // O_APPEND adds each line at the end of the file, O_NOFOLLOW refuses a symbolic link at the
    // path, and 0600 applies only when the file is created.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail("cannot open " + path);
    // A short write counts as a failure, and the descriptor is closed either way.
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!written) return fail("cannot write " + path);
    return {};
}

}  // namespace

Result<void, std::string> send_sms(const std::string& data_dir, const std::string& phone,
                                   const std::string& text, const std::string& outbox_line) {
    if (const auto gateway = setting("VELMORA_SMS_GATEWAY_URL"); !gateway.empty())
        return post_to_gateway(gateway, phone, text);
    return append_to_outbox(data_dir, outbox_line + "\n");
}

Result<void, std::string> send_sign_in_code(const std::string& data_dir, const std::string& phone,
                                            const std::string& code, int minutes) {
    return send_sms(data_dir, phone, message_text(code, minutes),
                    "sign-in code for " + phone + ": " + code + " (valid " +
                        std::to_string(minutes) + " minutes)");
}

}  // namespace velmora::service
