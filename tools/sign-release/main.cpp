// sign-release: the maker's side of updates. Makes the release key pair, signs a package
// (prehashed) and writes the manifest the program reads.
//
//   sign-release keygen --secret-key FILE --public-key FILE [--password-file FILE | --no-password]
//   sign-release sign --secret-key FILE [--password-file FILE | --no-password]
//                     --package FILE --version V --url URL --manifest FILE [--notes TEXT]
//                     [--platform TARGET]
//   sign-release key-text --public-key FILE
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "minisign.h"
#include "release_manifest.h"
#include "release_updater.h"
#include "version_text.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

// Exit status 2 marks a usage error; every command returns through here when a required flag is
// missing.
int usage() {
    std::cerr << "usage:\n"
                 "  sign-release keygen --secret-key FILE --public-key FILE"
                 " [--password-file FILE | --no-password]\n"
                 "  sign-release sign --secret-key FILE [--password-file FILE | --no-password]\n"
                 "                    --package FILE --version V --url URL --manifest FILE"
                 " [--notes TEXT] [--platform TARGET]\n"
                 "  sign-release key-text --public-key FILE\n";
    return 2;
}

// Reads the whole file as raw bytes; nullopt only when the file cannot be opened.
std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// With exclusive set, O_EXCL makes the open fail if the file already exists; otherwise an existing
// file is truncated. The mode applies only when the file is created.
bool write_file(const fs::path& path, const std::string& text, mode_t mode, bool exclusive) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0) return false;
    // A short write counts as failure, since the whole text must go out in this one call.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // fsync is evaluated before ok, so it runs even after a failed write.
    ok = ::fsync(fd) == 0 && ok;
    // close is likewise evaluated first, so the descriptor is released on every path.
    return ::close(fd) == 0 && ok;
}

// A secret key inside a git work tree is one `git add` away from being published.
bool inside_git_work_tree(const fs::path& file) {
    std::error_code ec;
    // weakly_canonical resolves links and dot segments for the part of the path that exists, so
    // the key file itself need not exist yet.
    fs::path dir = fs::weakly_canonical(fs::absolute(file, ec), ec).parent_path();
    for (; !dir.empty(); dir = dir.parent_path()) {
        // exists covers .git as either a directory or a file.
        if (fs::exists(dir / ".git", ec)) return true;
        // The root is its own parent_path, so without this check the loop would never end; for
        // /a/b/key it looks at /a/b/.git, /a/.git and /.git.
        if (dir == dir.root_path()) break;
    }
    return false;
}

std::optional<std::string> prompt_password(const char* prompt, bool confirm) {
    // With no terminal on standard input there is no one to ask, and the caller reports that no
    // password was given.
    if (!::isatty(STDIN_FILENO)) return std::nullopt;
    auto read_hidden = [](const char* text) -> std::optional<std::string> {
        // The prompt goes to standard error, leaving standard output for the key text keygen
        // prints.
        std::cerr << text << std::flush;
        termios old{};
        ::tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        // Only echo is turned off; TCSAFLUSH also discards any input typed before the prompt.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::string line;
        bool got = static_cast<bool>(std::getline(std::cin, line));
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        // With echo off the user's Enter was not shown, so the newline is printed here.
        std::cerr << "\n";
        if (!got) return std::nullopt;
        return line;
    };
    auto first = read_hidden(prompt);
    // Without confirm, or when the first read failed, the first result is final.
    if (!first || !confirm) return first;
    auto again = read_hidden("Password again: ");
    if (!again || *again != *first) {
        std::cerr << "sign-release: the passwords differ\n";
        return std::nullopt;
    }
    return first;
}

// The password from --password-file (its first line), none with --no-password, else asked.
std::optional<std::string> password_of(const std::map<std::string, std::string>& opts,
                                       bool confirm) {
    // An empty string, not nullopt: nullopt means no password could be had at all.
    if (opts.contains("--no-password")) return std::string();
    if (auto it = opts.find("--password-file"); it != opts.end()) {
        auto text = read_file(it->second);
        if (!text) return std::nullopt;
        // With no newline in the file, find returns npos and the whole text is the password.
        return text->substr(0, text->find('\n'));
    }
    return prompt_password("Key password: ", confirm);
}

std::string utc_now() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char buf[32];
    // The formatted text is 20 characters, so the buffer leaves room for the terminator.
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

int keygen(const std::map<std::string, std::string>& opts) {
    if (!opts.contains("--secret-key") || !opts.contains("--public-key")) return usage();
    const fs::path secret_path = opts.at("--secret-key"), public_path = opts.at("--public-key");
    // Checked before any password is asked for, so a refused path costs the user no typing.
    if (inside_git_work_tree(secret_path)) {
        std::cerr << "sign-release: refusing to write a secret key inside a git work tree: "
                  << secret_path << "\n";
        return 1;
    }
    // keygen asks twice because a mistyped password would lock the new key.
    auto password = password_of(opts, true);
    if (!password) {
        std::cerr << "sign-release: no password (use --password-file or --no-password)\n";
        return 1;
    }
    auto pair = minisign::generate_key_pair();
    std::string secret_text = minisign::secret_key_file(pair.secret_key, *password);
    // O_EXCL with mode 0600 means an existing secret key is never overwritten; an empty key text
    // is treated as a failure too.
    if (secret_text.empty() || !write_file(secret_path, secret_text, 0600, true)) {
        std::cerr << "sign-release: cannot create " << secret_path << " (does it exist?)\n";
        return 1;
    }
    if (!write_file(public_path, minisign::public_key_file(pair.public_key), 0644, false)) {
        std::cerr << "sign-release: cannot write " << public_path << "\n";
        return 1;
    }
    // Prints the public key's text form on standard output.
    std::cout << minisign::public_key_text(pair.public_key) << "\n";
    return 0;
}

int key_text(const std::map<std::string, std::string>& opts) {
    if (!opts.contains("--public-key")) return usage();
    auto text = read_file(opts.at("--public-key"));
    // An unreadable file and an unparseable one give the same error.
    auto key = text ? minisign::parse_public_key(*text) : std::nullopt;
    if (!key) {
        std::cerr << "sign-release: not a public key file\n";
        return 1;
    }
    std::cout << minisign::public_key_text(*key) << "\n";
    return 0;
}

int sign(const std::map<std::string, std::string>& opts) {
    for (const char* required : {"--secret-key", "--package", "--version", "--url", "--manifest"})
        if (!opts.contains(required)) return usage();
    const std::string version = opts.at("--version");
    // The version and address are checked before the key is read, so a bad flag never costs a
    // password prompt.
    if (!updates::is_release_version(version)) {
        std::cerr << "sign-release: not a release version: " << version << "\n";
        return 1;
    }
    if (!updates::https_origin(opts.at("--url")).ok()) {
        std::cerr << "sign-release: the package address must be https without credentials\n";
        return 1;
    }
    auto secret_text = read_file(opts.at("--secret-key"));
    auto package = read_file(opts.at("--package"));
    if (!secret_text || !package) {
        std::cerr << "sign-release: cannot read the secret key or the package\n";
        return 1;
    }
    // No confirmation when signing, since a wrong password just fails to open the key below.
    auto password = password_of(opts, false);
    auto key = password ? minisign::parse_secret_key_file(*secret_text, *password) : std::nullopt;
    if (!key) {
        std::cerr << "sign-release: cannot open the secret key (wrong password?)\n";
        return 1;
    }
    const fs::path package_path = opts.at("--package");
    // A view over the package bytes; the package string must stay alive while data is used.
    std::span<const std::uint8_t> data{reinterpret_cast<const std::uint8_t*>(package->data()),
                                       package->size()};
    // The version and platform are signed: the manifest that names them is not.
    const std::string target =
        opts.contains("--platform") ? opts.at("--platform") : std::string(updates::kTarget);
    auto comment = updates::release_comment(std::time(nullptr), package_path.filename().string(),
                                            version, target);
    // A null comment or an empty target stops the signing before anything is signed or written.
    if (!comment || target.empty()) {
        std::cerr << "sign-release: the package name and platform must be one line each\n";
        return 1;
    }
    std::string signature = minisign::sign(data, *key, *comment);

    // libsodium keeps the public half in the secret key's last 32 bytes: check before publishing.
    minisign::PublicKey pub{key->key_id, {}};
    std::copy(key->key.begin() + 32, key->key.end(), pub.key.begin());
    // Nothing is written unless the new signature verifies against the key's own public half.
    if (!minisign::verify(data, signature, pub)) {
        std::cerr << "sign-release: the signature does not verify\n";
        return 1;
    }
    std::string notes = opts.contains("--notes") ? opts.at("--notes") : "";
    std::string manifest =
        updates::manifest_text(version, notes, utc_now(), target, opts.at("--url"), signature);
    // The signature goes next to the package with .minisig appended, so a package at p gets
    // p.minisig; both files are truncated if present.
    if (!write_file(package_path.string() + ".minisig", signature, 0644, false) ||
        !write_file(opts.at("--manifest"), manifest, 0644, false)) {
        std::cerr << "sign-release: cannot write the signature or the manifest\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::map<std::string, std::string> opts;
    // A later copy of a flag overwrites the earlier one, and flags no command uses are kept but
    // ignored.
    for (int i = 2; i < argc; ++i) {
        std::string flag = argv[i];
        // --no-password is the only flag without a value.
        if (flag == "--no-password") {
            opts[flag] = "";
        } else if (flag.starts_with("--") && i + 1 < argc) {
            opts[flag] = argv[++i];
        } else {
            return usage();
        }
    }
    if (command == "keygen") return keygen(opts);
    if (command == "sign") return sign(opts);
    if (command == "key-text") return key_text(opts);
    return usage();
}
