#pragma once
// Dialogs that answer from a script instead of asking anyone: headless runs and tests. Each
// open or save dialog takes the next answer in order: a path, null for a cancelled dialog, or
// (open dialogs) an array of paths for a multiple selection. A dialog shown after the script
// ran out is cancelled.
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>

#include "json.h"
#include "platform.h"
#include "result.h"

namespace velmora {

class ScriptedDialogs final : public Dialogs {
  public:
    // The answers as a JSON array; refused with a plain text when it is not one of those forms.
    static Result<std::shared_ptr<ScriptedDialogs>, std::string> create(const Json& answers);
    static Result<std::shared_ptr<ScriptedDialogs>, std::string> from_file(
        const std::filesystem::path& file);

    std::optional<std::vector<std::filesystem::path>> open(const OpenDialogRequest&) override;
    std::optional<std::filesystem::path> save(const SaveDialogRequest&) override;

    // Dialogs shown so far, in order: "open" or "save" with the title the host gave.
    std::vector<std::string> shown() const;

  private:
    explicit ScriptedDialogs(std::deque<Json> answers) : answers_(std::move(answers)) {}
    std::optional<Json> next(std::string what);

    mutable std::mutex mutex_;
    std::deque<Json> answers_;
    std::vector<std::string> shown_;
};

}  // namespace velmora
