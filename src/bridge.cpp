#include "bridge.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "asset_server.h"
#include "json_nesting.h"

namespace velmora {

std::string bridge_script(std::string_view key, std::string_view version) {
    // Everything the page could tamper with later is captured before the page's code runs.
    return R"JS((() => {
  "use strict";
  const handler = window.webkit.messageHandlers.)JS" +
           std::string(kBridgeHandlerName) + R"JS(;
  const post = handler.postMessage.bind(handler);
  const key = )JS" +
           Json(std::string(key)).dump() +
           R"JS(;
  const host = Object.freeze({
    invoke(name, args) {
      return post({ key, cmd: String(name), args: args === undefined ? {} : args }).then((answer) => {
        if (answer.ok) return answer.value;
        throw answer.value;
      });
    },
    version: )JS" +
           Json(std::string(version)).dump() +
           R"JS(,
  });
  Object.defineProperty(window, "velmoraHost", { value: host, enumerable: true });
})();
)JS";
}

namespace {

// The kernel's generator: the key is the only thing that tells the program's own script from a
// frame that wants to call commands, so it must not be guessable from earlier outputs.
void fill_random(unsigned char* out, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t n = ::getrandom(out + filled, size - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled == size) return;
    // Kernels without getrandom still have the device.
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && filled < size) {
        ssize_t n = ::read(fd, out + filled, size - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    if (fd >= 0) ::close(fd);
    // Without randomness any key would be a guessable one; starting without a channel is the
    // only safe answer.
    if (filled != size) std::abort();
}

}  // namespace

std::string new_bridge_key() {
    std::array<unsigned char, 16> bytes{};
    fill_random(bytes.data(), bytes.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key.push_back(kHex[b >> 4]);
        key.push_back(kHex[b & 0xF]);
    }
    return key;
}

std::string reply_envelope(const CommandOutcome& outcome) {
    Json env = Json::object();
    env["ok"] = outcome.ok();
    env["value"] = outcome.ok() ? outcome.value() : outcome.error();
    // A stray invalid UTF-8 byte must not turn an answer into an exception.
    return env.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Bridge::handle(const std::string& message, std::string_view page_uri,
                    std::function<void(std::string)> reply) {
    // Refusals are plain texts, like every other refusal of the command layer.
    auto refuse = [&](std::string_view why) {
        reply(reply_envelope(fail(Json(std::string(why)))));
    };
    // Measured on the bytes: this runs on the window's thread, where a copy of deeply nested
    // arguments would recurse until the stack runs out. The envelope adds one level.
    if (!json_text_nesting_within(message, kMaxArgsDepth + 1)) return refuse(kArgsTooDeep);
    Json msg = Json::parse(message, nullptr, false);
    if (!msg.is_object()) return refuse("command refused: malformed message");
    auto key = msg.find("key");
    if (!is_app_origin(page_uri) || key == msg.end() || !key->is_string() || *key != key_)
        return refuse("command refused: not the program's main window");
    auto cmd = msg.find("cmd");
    if (cmd == msg.end() || !cmd->is_string()) return refuse("command refused: malformed message");
    Json args = Json::object();
    if (auto given = msg.find("args"); given != msg.end()) args = std::move(*given);
    runner_.invoke(
        cmd->get<std::string>(), std::move(args),
        [reply = std::move(reply)](CommandOutcome outcome) { reply(reply_envelope(outcome)); });
}

}  // namespace velmora
