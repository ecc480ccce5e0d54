/*
 * Drives the hostcall binary end to end through a shell. Each test writes its input lines, and any
 * dialog script, under the test temp directory, then runs the binary named by HOSTCALL_BINARY with
 * standard input and standard error redirected to files, and parses every output line as JSON.
 * run_hostcall_full returns the answers, the exit status and the error text; run_hostcall keeps
 * only the answers. The tests check one answer per non-blank line, scripted dialog answers taken
 * in order, and that a malformed script stops the tool before any command runs.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "json.h"

namespace {

namespace fs = std::filesystem;
using velmora::Json;

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// What one hostcall run produced; status stays -1 when the process could not be started or did not
// exit normally.
struct Run {
    std::vector<Json> lines;
    int status = -1;
    std::string errors;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs hostcall over the given input lines: its output lines, exit status and standard error.
Run run_hostcall_full(const std::string& options, const std::string& input) {
    // Every call reuses the same directory, so the input and errors files are overwritten by each
    // run.
    fs::path dir = fs::path(::testing::TempDir()) / "hostcall";
    fs::create_directories(dir);
    write_file(dir / "input", input);
    // The shell does the redirection, so the options string is pasted in unquoted and must hold no
    // characters the shell would interpret.
    std::string command = std::string(HOSTCALL_BINARY) + " " + options + " < " +
                          (dir / "input").string() + " 2> " + (dir / "errors").string();
    Run run;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return run;
    std::string text;
    std::array<char, 4096> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), out)) text.append(buf.data(), n);
    // pclose waits for the child, so the errors file is complete only after this line.
    int status = pclose(out);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = read_file(dir / "errors");
    // Splits on newlines; a last line without a newline has end == npos, and substr then takes the
    // rest of the text, after which start jumps to the end.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        run.lines.push_back(Json::parse(text.substr(start, end - start)));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return run;
}

std::vector<Json> run_hostcall(const std::string& options, const std::string& input) {
    return run_hostcall_full(options, input).lines;
}

// Eight input lines with one blank, which is skipped without an answer, so seven answers are
// expected, and the bad lines in between must not stop the ones after them.
TEST(Hostcall, AnswersEveryLineAndGoesOnAfterBadOnes) {
    auto lines = run_hostcall("--memory-store",
                              "{\"cmd\":\"app_api_env\",\"args\":{}}\n"
                              "not json\n"
                              "\n"
                              "{\"args\":{}}\n"
                              "{\"cmd\":\"APP_API_ENV\"}\n"
                              "{\"cmd\":\"api_get\",\"args\":{\"path\":\"/api/x\",\"query\":{}}}\n"
                              "{\"cmd\":\"api_get\",\"args\":{\"path\":\"/api//x\",\"query\":[]}}\n"
                              "{\"cmd\":\"auth_refresh\"}\n");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], Json::parse(R"({"ok":"preview"})"));
    for (int i : {1, 2, 3, 4}) {
        ASSERT_TRUE(lines[i].contains("error")) << lines[i];
        EXPECT_TRUE(lines[i]["error"].is_string()) << lines[i];
    }
    // Compared as dumped text rather than as a value, so the exact message characters and the
    // object's layout are checked as well.
    EXPECT_EQ(lines[5].dump(),
              R"({"error":{"kind":"invalidRequest","message":"İstek geçersiz."}})");
    EXPECT_EQ(lines[6], Json::parse(R"({"error":"Kayıtlı oturum yok."})"));
}

TEST(Hostcall, OpenDialogsTakeTheScriptedAnswersInOrder) {
    fs::path dir = fs::path(::testing::TempDir()) / "hostcall-dialogs";
    fs::create_directories(dir);
    // The length is given explicitly because the bytes contain zeros; the size of 33 is checked
    // against the second answer below.
    const std::string png(
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
    write_file(dir / "proof.png", png);
    // The script answers the first dialog with null, meaning cancelled, and the second with the
    // file's path.
    write_file(dir / "answers.json", Json::array({nullptr, (dir / "proof.png").string()}).dump());

    const std::string pick = "{\"cmd\":\"file_pick\",\"args\":{\"purpose\":\"paymentProof\"}}\n";
    auto lines = run_hostcall("--memory-store --dialog-answers " + (dir / "answers.json").string(),
                              pick + pick + pick);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], Json::parse(R"({"ok":null})"));
    ASSERT_TRUE(lines[1].contains("ok")) << lines[1];
    EXPECT_EQ(lines[1]["ok"]["token"].get<std::string>().size(), 32u);
    EXPECT_EQ(lines[1]["ok"]["size"], 33);
    EXPECT_EQ(lines[2], Json::parse(R"({"ok":null})"));  // the script ran out: cancelled
}

TEST(Hostcall, RefusesAMalformedScript) {
    fs::path answers = fs::path(::testing::TempDir()) / "bad-answers.json";
    write_file(answers, R"({"not":"an array"})");
    // A call that answers when the script is taken: a refused script must stop before it.
    auto run = run_hostcall_full("--dialog-answers " + answers.string(),
                                 "{\"cmd\":\"app_api_env\",\"args\":{}}\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.lines.empty());
    // rfind with position 0 tests whether the error text starts with the prefix.
    EXPECT_EQ(run.errors.rfind("hostcall: ", 0), 0u) << run.errors;

    // The same call with a well-formed script does answer, so the refusal above is the script's.
    write_file(answers, "[]");
    auto good = run_hostcall_full("--dialog-answers " + answers.string(),
                                  "{\"cmd\":\"app_api_env\",\"args\":{}}\n");
    EXPECT_EQ(good.status, 0);
    ASSERT_EQ(good.lines.size(), 1u);
    EXPECT_TRUE(good.lines[0].contains("ok")) << good.lines[0];
}

}  // namespace
