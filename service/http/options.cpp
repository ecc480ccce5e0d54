/*
 * Turns the command line into Options and finds the signing secret, either an operator's file read
 * as it stands or one the service makes in its data folder on first start. Certificate and key
 * paths default to a development folder, taken from VELMORA_DEV_HOME or else under HOME (the
 * current directory when HOME is unset), and a --cert or --key given on the command line replaces
 * them.
 */
#include "http/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "auth/crypto.h"
#include "http/client_address.h"
#include "storage/pg_engine.h"

namespace velmora::service {

const char* const kUsage =
    "usage: velmora-service --data-dir DIR [--database postgresql://...] [--listen HOST:PORT] "
    "[--fixed-otp CODE] "
    "[--cert PEM --key PEM] [--rates-url URL [--rates-ca PEM]] [--secret-file FILE] "
    "[--trusted-proxy ADDRESS]...\n";

Result<Options, std::string> parse_options(const std::vector<std::string>& args) {
    Options o;
    const char* dev_home = std::getenv("VELMORA_DEV_HOME");
    const char* home = std::getenv("HOME");
    const std::string dev = dev_home && *dev_home
                                ? dev_home
                                : std::string(home ? home : ".") + "/.local/share/velmora-dev";
    o.cert_file = dev + "/server.pem";
    o.key_file = dev + "/server.key";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument as this flag's value; a flag at the end of the list has none.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        std::optional<std::string> v;
        // Every known flag takes a value, so the value is checked once here, before the
        // flag-specific rules below.
        if (a == "--data-dir" || a == "--database" || a == "--listen" || a == "--fixed-otp" ||
            a == "--cert" || a == "--key" || a == "--rates-url" || a == "--rates-ca" ||
            a == "--secret-file" || a == "--trusted-proxy") {
            v = value();
            if (!v) return fail("missing value for " + a);
        } else {
            return fail("unknown argument " + a);
        }
        if (a == "--data-dir") {
            o.data_dir = *v;
        } else if (a == "--database") {
            if (!is_postgres_location(*v))
                return fail(std::string("--database must be a postgresql:// URL"));
            o.database = *v;
        } else if (a == "--listen") {
            // The host is everything before the last colon, so a host containing colons keeps
            // them: "[::1]:8443" gives host "[::1]" and port 8443.
            const auto colon = v->rfind(':');
            if (colon == std::string::npos) return fail("--listen needs HOST:PORT");
            o.host = v->substr(0, colon);
            char* end = nullptr;
            const long port = std::strtol(v->c_str() + colon + 1, &end, 10);
            // strtol must consume every character to the end, and an empty port is refused
            // separately because strtol would read it as 0; an explicit port 0 stays allowed.
            if (*end != '\0' || port < 0 || port > 65535 || colon + 1 == v->size())
                return fail("bad port in --listen");
            o.port = static_cast<int>(port);
        } else if (a == "--fixed-otp") {
            if (v->size() != 6 || v->find_first_not_of("0123456789") != std::string::npos)
                return fail("--fixed-otp must be six digits");
            o.fixed_otp = *v;
        } else if (a == "--cert") {
            o.cert_file = *v;
        } else if (a == "--rates-url") {
            if (v->rfind("https://", 0) != 0) return fail("--rates-url must be an https address");
            o.rates_url = *v;
        } else if (a == "--rates-ca") {
            o.rates_ca_file = *v;
        } else if (a == "--secret-file") {
            o.secret_file = *v;
        } else if (a == "--trusted-proxy") {
            if (!is_ip_literal(*v)) return fail("--trusted-proxy needs an IP address");
            o.trusted_proxies.push_back(*v);
        } else {
            // Only --key reaches this branch, since every other accepted flag is matched above.
            o.key_file = *v;
        }
    }
    if (o.data_dir.empty()) return fail(std::string("--data-dir is required"));
    return o;
}

namespace {
enum class SecretRead { ok, missing, open_to_others };

// The service's own key is put right when its mode has drifted; an operator's shared file is only
// read (it may sit on a read-only mount), and one anybody on the machine can read is refused.
SecretRead read_secret(const std::string& path, bool own, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SecretRead::missing;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return SecretRead::missing;
    }
    // For its own key the service sets the mode back to 0600 when any group or other bit is set;
    // for an operator's file group bits are tolerated but any bit for others refuses it, so mode
    // 0640 passes and 0644 does not.
    if (own && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    if (!own && (st.st_mode & 007) != 0) {
        ::close(fd);
        return SecretRead::open_to_others;
    }
    // At most 128 bytes are read in one call; fewer than 32 counts as no usable secret.
    char buf[128];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n < 32) return SecretRead::missing;
    out.assign(buf, static_cast<size_t>(n));
    return SecretRead::ok;
}
}  // namespace

Result<std::string, std::string> load_secret_file(const std::string& path) {
    std::string secret;
    switch (read_secret(path, false, secret)) {
        case SecretRead::ok:
            return secret;
        case SecretRead::open_to_others:
            return fail("the signing secret " + path +
                        " can be read by every user of the machine; allow its owner (and group) "
                        "only, e.g. chmod 0640");
        case SecretRead::missing:
            break;
    }
    return fail("the signing secret " + path + " is missing, unreadable or under 32 bytes");
}

Result<std::string, std::string> load_or_create_secret(const std::string& data_dir) {
    const std::string path = data_dir + "/signing.key";
    std::string secret;
    if (read_secret(path, true, secret) == SecretRead::ok) return secret;
    // A file that exists but cannot be read whole is reported rather than replaced, so a key
    // already in use is never overwritten.
    if (::access(path.c_str(), F_OK) == 0) return fail(path + " is unreadable or too short");
    // Written aside and linked into place, so a start killed half-way never leaves a short key.
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot create " + tmp + ": " + std::strerror(errno));
    // 32 random bytes stored as hex text, so the file holds 64 characters.
    secret = crypto::hex(crypto::random_bytes(32));
    const bool ok =
        ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    // EEXIST means another key was linked at the path first; it counts as success, and the re-read
    // below returns whichever key is in place.
    const bool linked = ok && (::link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(tmp.c_str());
    if (!linked) return fail("cannot write " + path);
    if (read_secret(path, true, secret) == SecretRead::ok) return secret;
    return fail("cannot read " + path);
}

}  // namespace velmora::service
