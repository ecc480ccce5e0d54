#pragma once
// The command line and the settings every handler may read.
#include <optional>
#include <string>
#include <vector>

#include "result.h"

namespace velmora::service {

struct Options {
    std::string data_dir;
    // A postgresql:// URL; empty: the SQLite file in data_dir. The data folder still holds the
    // uploads, documents, exports and the SMS outbox either way.
    std::string database;
    std::string host = "127.0.0.1";
    int port = 8443;
    std::optional<std::string> fixed_otp;
    std::string cert_file;
    std::string key_file;
    // Where the central bank's daily bulletins are read (dated files under it); empty: never.
    std::string rates_url;
    std::string rates_ca_file;  // empty: the system's trust store
    // A signing secret shared by several instances (empty: made beside the database on first
    // start). Read as it stands, never written.
    std::string secret_file;
    // Reverse proxies whose note of the client's address is believed (see client_address.h).
    std::vector<std::string> trusted_proxies;
};

Result<Options, std::string> parse_options(const std::vector<std::string>& args);
extern const char* const kUsage;

struct ServiceConfig {
    Options options;
    std::string signing_secret;
    int access_token_seconds = 900;
    int refresh_token_days = 30;
    int otp_seconds = 300;
    int otp_max_attempts = 5;
    int otp_requests_per_window = 5;
    int otp_window_seconds = 600;
    // How long a just-replaced refresh token still works when its successor was never used.
    int refresh_grace_seconds = 60;
};

// The signing secret lives beside the database, made on first start, readable only by us.
Result<std::string, std::string> load_or_create_secret(const std::string& data_dir);
// A secret the operator placed (several instances must sign with the same one).
Result<std::string, std::string> load_secret_file(const std::string& path);

}  // namespace velmora::service
