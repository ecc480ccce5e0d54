// Dialog answers read from a file that the test extends between steps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "dialog_answers_file.h"

namespace velmora {
namespace {

class DialogAnswersFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("velmora-answers-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        file_ = dir_ / "answers.json";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }

    std::filesystem::path dir_;
    std::filesystem::path file_;
};

TEST_F(DialogAnswersFileTest, EachDialogTakesTheNextAnswerWrittenSoFar) {
    DialogAnswersFile dialogs(file_);
    // No file yet: cancelled, and that dialog still used up the first place.
    EXPECT_FALSE(dialogs.open({}).has_value());

    write(R"([null, "/tmp/a.jpg"])");
    auto picked = dialogs.open({});
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, std::vector<std::filesystem::path>{"/tmp/a.jpg"});
    // Ran out: cancelled until the test appends.
    EXPECT_FALSE(dialogs.save({}).has_value());

    write(R"([null, "/tmp/a.jpg", null, "/tmp/out.pdf", ["/tmp/b.png", "/tmp/c.png"]])");
    EXPECT_EQ(dialogs.save({}), std::filesystem::path("/tmp/out.pdf"));
    auto two = dialogs.open({});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->size(), 2u);
}

TEST_F(DialogAnswersFileTest, BrokenFilesAndAnswersCancel) {
    DialogAnswersFile dialogs(file_);
    write("not json");
    EXPECT_FALSE(dialogs.open({}).has_value());
    write(R"({"0": "/tmp/a.jpg"})");
    EXPECT_FALSE(dialogs.open({}).has_value());
    // An empty path or a number is no answer.
    write(R"([null, null, "", 7, ["/tmp/x"]])");
    EXPECT_FALSE(dialogs.open({}).has_value());
    EXPECT_FALSE(dialogs.open({}).has_value());
    // A save dialog given a list of paths is cancelled, not fed its first entry.
    EXPECT_FALSE(dialogs.save({}).has_value());
}

}  // namespace
}  // namespace velmora
