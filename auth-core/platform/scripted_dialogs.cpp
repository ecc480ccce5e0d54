/*
 * Replays a fixed list of dialog answers for headless runs. create checks every entry before
 * accepting any, and from_file loads such a list from JSON text. Each open or save call records
 * its title and takes the next queued answer under one mutex, so answers are consumed in call
 * order across threads.
 */
#include "scripted_dialogs.h"

#include <fstream>
#include <sstream>

namespace velmora {
namespace {

bool is_path_list(const Json& answer) {
    // An empty array or an empty path string is rejected, so an open answer never yields an empty
    // selection or an empty path.
    if (!answer.is_array() || answer.empty()) return false;
    for (const Json& p : answer)
        if (!p.is_string() || p.get_ref<const std::string&>().empty()) return false;
    return true;
}

bool is_answer(const Json& answer) {
    return answer.is_null() ||
           (answer.is_string() && !answer.get_ref<const std::string&>().empty()) ||
           is_path_list(answer);
}

}  // namespace

Result<std::shared_ptr<ScriptedDialogs>, std::string> ScriptedDialogs::create(const Json& answers) {
    const std::string refusal =
        "dialog answers must be a JSON array of paths, nulls and arrays of paths";
    if (!answers.is_array()) return fail(refusal);
    std::deque<Json> queue;
    for (const Json& answer : answers) {
        // One bad entry refuses the whole script rather than queueing the valid ones.
        if (!is_answer(answer)) return fail(refusal);
        queue.push_back(answer);
    }
    return std::shared_ptr<ScriptedDialogs>(new ScriptedDialogs(std::move(queue)));
}

Result<std::shared_ptr<ScriptedDialogs>, std::string> ScriptedDialogs::from_file(
    const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read dialog answers from " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    // The text is parsed without exceptions, and a discarded result marks text that is not JSON.
    Json answers = Json::parse(text.str(), nullptr, false);
    if (answers.is_discarded()) return fail("dialog answers in " + file.string() + " are not JSON");
    return create(answers);
}

std::optional<Json> ScriptedDialogs::next(std::string what) {
    std::lock_guard lock(mutex_);
    // The dialog is recorded even when no answer is left, so shown() also lists the ones that ran
    // out.
    shown_.push_back(std::move(what));
    if (answers_.empty()) return std::nullopt;
    Json answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

std::optional<std::vector<std::filesystem::path>> ScriptedDialogs::open(
    const OpenDialogRequest& request) {
    auto answer = next("open " + request.title);
    if (!answer || answer->is_null()) return std::nullopt;
    std::vector<std::filesystem::path> paths;
    // A single string opens one file. Otherwise the answer is an array that create has already
    // checked to hold only non-empty strings.
    if (answer->is_string()) {
        paths.emplace_back(answer->get<std::string>());
    } else {
        for (const Json& p : *answer) paths.emplace_back(p.get<std::string>());
    }
    return paths;
}

std::optional<std::filesystem::path> ScriptedDialogs::save(const SaveDialogRequest& request) {
    auto answer = next("save " + request.title);
    // A list of paths is an open dialog's answer; a save dialog given one counts as cancelled.
    if (!answer || !answer->is_string()) return std::nullopt;
    return std::filesystem::path(answer->get<std::string>());
}

std::vector<std::string> ScriptedDialogs::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

}  // namespace velmora
