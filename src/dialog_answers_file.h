#pragma once
// Open and save dialogs answered from a JSON file instead of a person, so the end-to-end tests
// can drive the real program through flows that pick and save files: WebDriver cannot reach a
// native dialog. The file holds the answers in order, in the form ScriptedDialogs reads (a path,
// null for a cancelled dialog, an array of paths). It is read again each time a dialog opens and
// the n-th dialog takes the n-th answer, so a test can append the next answer just before the
// step that needs it. A dialog with no answer yet, or an unreadable file, counts as cancelled.
// Only builds that allow automation accept the option that turns this on.
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/platform.h"

namespace velmora {

class DialogAnswersFile final : public Dialogs {
  public:
    explicit DialogAnswersFile(std::filesystem::path file) : file_(std::move(file)) {}

    std::optional<std::vector<std::filesystem::path>> open(const OpenDialogRequest&) override;
    std::optional<std::filesystem::path> save(const SaveDialogRequest&) override;

  private:
    // The dialogs of one run form one sequence however their commands interleave.
    std::shared_ptr<Dialogs> next_script();

    std::filesystem::path file_;
    std::mutex mutex_;
    std::size_t shown_ = 0;
};

}  // namespace velmora
