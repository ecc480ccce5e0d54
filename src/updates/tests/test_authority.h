#pragma once
// A throw-away certificate authority and a server certificate for localhost and 127.0.0.1,
// made with the openssl command for the HTTPS update server in the tests.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velmora::updates::testing {

struct TestAuthority {
    std::filesystem::path dir;
    std::string ca_pem;
    std::filesystem::path server_cert, server_key;

    static TestAuthority make(const std::filesystem::path& dir) {
        std::filesystem::create_directories(dir);
        std::string d = dir.string();
        std::string script =
            "cd '" + d +
            "' && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Velmora Test Authority' "
            "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign "
            ">/dev/null 2>&1 && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-keyout server.key -out server.csr -subj '/CN=localhost' >/dev/null 2>&1 && "
            "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' "
            "> server.ext && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
            "-out server.pem -days 2 -extfile server.ext >/dev/null 2>&1";
        TestAuthority a;
        a.dir = dir;
        if (std::system(script.c_str()) != 0) return a;
        std::ifstream in(dir / "ca.pem");
        std::stringstream ss;
        ss << in.rdbuf();
        a.ca_pem = ss.str();
        a.server_cert = dir / "server.pem";
        a.server_key = dir / "server.key";
        return a;
    }
};

}  // namespace velmora::updates::testing
