// Runs host commands without a window: one JSON object per input line,
// {"cmd": NAME, "args": {...}}, one answer per output line, {"ok": RESULT} or
// {"error": ERROR_VALUE}. The commands go through the same table, decoding and host states as
// in the desktop program; only the dialogs are scripted and the credential store may be kept in
// memory.
#include <cstring>
#include <iostream>
#include <string>

#include "command.h"
#include "host.h"
#include "json.h"
#include "json_nesting.h"
#include "platform/link_opener_recording.h"
#include "platform/scripted_dialogs.h"
#include "program_updater.h"

namespace {

constexpr const char* kUsage =
    "usage: hostcall [--memory-store] [--dialog-answers FILE]\n"
    "  reads {\"cmd\": NAME, \"args\": {...}} lines on standard input\n";

void answer(const char* key, const velmora::Json& value) {
    velmora::Json line = velmora::Json::object();
    line[key] = value;
    // Replacement keeps a line printable even if a result held text that is not UTF-8.
    std::cout << line.dump(-1, ' ', false, velmora::Json::error_handler_t::replace) << '\n'
              << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
    velmora::HostOptions options;
    // Links are recorded, never opened: a headless run must not start a browser.
    options.links = std::make_shared<velmora::RecordingLinkOpener>();
    options.make_updater = [](velmora::AuthState& auth) {
        return velmora::updates::make_program_updater(auth);
    };
    std::shared_ptr<velmora::Dialogs> dialogs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--memory-store") == 0) {
            options.memory_credential_store = true;
        } else if (std::strcmp(argv[i], "--dialog-answers") == 0 && i + 1 < argc) {
            auto scripted = velmora::ScriptedDialogs::from_file(argv[++i]);
            if (!scripted) {
                std::cerr << "hostcall: " << scripted.error() << '\n';
                return 2;
            }
            dialogs = std::move(scripted).value();
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    // Without a script every dialog is cancelled.
    if (!dialogs) dialogs = velmora::ScriptedDialogs::create(velmora::Json::array()).value();
    options.dialogs = std::move(dialogs);

    auto host = velmora::Host::create(std::move(options));
    if (!host) {
        std::cerr << host.error() << '\n';
        return 1;
    }
    velmora::HostContext& ctx = host.value()->context();

    std::string text;
    while (std::getline(std::cin, text)) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        // Bounded on the bytes, before the recursive copy below could run out of stack.
        if (!velmora::json_text_nesting_within(text, velmora::kMaxArgsDepth + 1)) {
            answer("error", std::string(velmora::kArgsTooDeep));
            continue;
        }
        velmora::Json call = velmora::Json::parse(text, nullptr, false);
        if (call.is_discarded() || !call.is_object()) {
            answer("error", "hostcall: a line must be one JSON object");
            continue;
        }
        auto cmd = call.find("cmd");
        if (cmd == call.end() || !cmd->is_string()) {
            answer("error", "hostcall: \"cmd\" must be a command name");
            continue;
        }
        auto args = call.find("args");
        velmora::Json arguments = args == call.end() ? velmora::Json::object() : *args;
        auto outcome = velmora::dispatch_guarded(cmd->get<std::string>(), arguments, ctx);
        if (outcome.ok()) {
            answer("ok", outcome.value());
        } else {
            answer("error", outcome.error());
        }
    }
    return 0;
}
