#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "json.h"

namespace {

namespace fs = std::filesystem;
using velmora::Json;

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Runs hostcall over the given input lines and answers its output lines.
std::vector<Json> run_hostcall(const std::string& options, const std::string& input) {
    fs::path dir = fs::path(::testing::TempDir()) / "hostcall";
    fs::create_directories(dir);
    write_file(dir / "input", input);
    std::string command =
        std::string(HOSTCALL_BINARY) + " " + options + " < " + (dir / "input").string();
    std::vector<Json> lines;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return lines;
    std::string text;
    std::array<char, 4096> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), out)) text.append(buf.data(), n);
    pclose(out);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        lines.push_back(Json::parse(text.substr(start, end - start)));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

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
    EXPECT_EQ(lines[5].dump(),
              R"({"error":{"kind":"invalidRequest","message":"İstek geçersiz."}})");
    EXPECT_EQ(lines[6], Json::parse(R"({"error":"Kayıtlı oturum yok."})"));
}

TEST(Hostcall, OpenDialogsTakeTheScriptedAnswersInOrder) {
    fs::path dir = fs::path(::testing::TempDir()) / "hostcall-dialogs";
    fs::create_directories(dir);
    const std::string png(
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
    write_file(dir / "proof.png", png);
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
    auto lines = run_hostcall("--dialog-answers " + answers.string() + " 2>/dev/null", "");
    EXPECT_TRUE(lines.empty());
}

}  // namespace
