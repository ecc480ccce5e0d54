#include "bridge.h"

#include <glib.h>

#include "asset_server.h"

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

std::string new_bridge_key() {
    std::string key;
    for (int i = 0; i < 4; ++i) {
        char buf[9];
        g_snprintf(buf, sizeof buf, "%08x", g_random_int());
        key += buf;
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
    auto refuse = [&](const char* why) { reply(reply_envelope(fail(Json(why)))); };
    Json msg = Json::parse(message, nullptr, false);
    if (!msg.is_object()) return refuse("command refused: malformed message");
    auto key = msg.find("key");
    if (!is_app_origin(page_uri) || key == msg.end() || !key->is_string() || *key != key_)
        return refuse("command refused: not the program's main window");
    auto cmd = msg.find("cmd");
    if (cmd == msg.end() || !cmd->is_string()) return refuse("command refused: malformed message");
    Json args = msg.contains("args") ? msg["args"] : Json::object();
    runner_.invoke(
        cmd->get<std::string>(), std::move(args),
        [reply = std::move(reply)](CommandOutcome outcome) { reply(reply_envelope(outcome)); });
}

}  // namespace velmora
