#pragma once
// The page's side of the command channel: the script that defines window.velmoraHost, and the
// checks and envelope of each message it posts.
#include <functional>
#include <string>
#include <string_view>

#include "command_runner.h"

namespace velmora {

// Name of the script message handler the page posts to.
inline constexpr const char* kBridgeHandlerName = "velmora";

// The script placed at document start in the main frame. `key` proves a message came through
// it; a frame without the script cannot learn it.
std::string bridge_script(std::string_view key, std::string_view version);

// A fresh random key for one run of the program.
std::string new_bridge_key();

class Bridge {
  public:
    Bridge(CommandRunner& runner, std::string key) : runner_(runner), key_(std::move(key)) {}

    // Checks who posted `message` and runs the command. `reply` receives the envelope
    // {"ok":bool,"value":...}; the script resolves with value when ok, rejects with it otherwise.
    void handle(const std::string& message, std::string_view page_uri,
                std::function<void(std::string)> reply);

  private:
    CommandRunner& runner_;
    std::string key_;
};

// The envelope for a command's outcome.
std::string reply_envelope(const CommandOutcome& outcome);

}  // namespace velmora
