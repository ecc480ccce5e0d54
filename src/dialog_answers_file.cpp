/*
 * Serves each open or save request by rereading the answers file, taking the answer at the next
 * index under a mutex, and handing it to ScriptedDialogs. The resulting one-answer script then
 * answers the request.
 */
#include "dialog_answers_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "json.h"
#include "platform/scripted_dialogs.h"

namespace velmora {

std::shared_ptr<Dialogs> DialogAnswersFile::next_script() {
    std::lock_guard lock(mutex_);
    // The index is claimed before the file is read, so a dialog whose file is unreadable still
    // uses up its slot.
    const std::size_t index = shown_++;
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Parsing runs with exceptions off. Malformed text yields a value that is not an array, which
    // leaves `one` empty.
    Json answers = Json::parse(text.str(), nullptr, false);
    Json one = Json::array();
    // For example, with the file ["/a", null], the third dialog (index 2) gets an empty `one`.
    if (answers.is_array() && index < answers.size()) one.push_back(answers[index]);
    // The answer itself is checked by the same rules as every scripted answer.
    auto script = ScriptedDialogs::create(one);
    if (!script) {
        std::fprintf(stderr, "dialog answers: %s\n", script.error().c_str());
        // A null script makes open and save return nullopt.
        return nullptr;
    }
    return std::move(script).value();
}

std::optional<std::vector<std::filesystem::path>> DialogAnswersFile::open(
    const OpenDialogRequest& request) {
    auto script = next_script();
    return script ? script->open(request) : std::nullopt;
}

std::optional<std::filesystem::path> DialogAnswersFile::save(const SaveDialogRequest& request) {
    auto script = next_script();
    return script ? script->save(request) : std::nullopt;
}

}  // namespace velmora
