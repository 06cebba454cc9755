/*
 * Checks that a window's saved state survives a write and a read, and that unusable files are
 * reported as errors. Each test gets its own folder from the fixture, puts a file there with
 * writeRaw where it needs one, and then calls readWindowState or writeWindowState on the same
 * path. The settings subfolder is left uncreated at the start, since some tests depend on its
 * absence.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/window_state.h"

namespace fs = std::filesystem;
using namespace umbra::shell;

class WindowStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folder. It is cleared first because a run that was cut short may have left files under the
    // same name.
    dir_ = fs::temp_directory_path() / ("umbra-ws-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    file_ = dir_ / "settings" / ".window-state.json";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void writeRaw(const std::string& text) {
    fs::create_directories(file_.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // test reads it.
    std::ofstream(file_, std::ios::binary) << text;
  }
  fs::path dir_, file_;
};

TEST_F(WindowStateFile, WrittenRecordReadsBackAndOtherWindowsAreKept) {
  writeRaw(R"({"other": {"x": 1}})");
  // The negative coordinate is deliberate: a window on a screen left of the main one has such a
  // position, and it must read back unchanged.
  WindowStateRecord record{{-40, 25}, {1333, 777}, true, false, true, false};
  ASSERT_TRUE(writeWindowState(file_, "main", record).ok());
  auto back = readWindowState(file_, "main");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), record);
  std::string text(fs::file_size(file_), '\0');
  std::ifstream(file_).read(text.data(), static_cast<std::streamsize>(text.size()));
  EXPECT_NE(text.find("\"other\""), std::string::npos);
  // The state file must be the one entry left in the folder, so a write that goes through a helper
  // file has to remove or rename it.
  for (const auto& item : fs::directory_iterator(file_.parent_path())) {
    EXPECT_EQ(item.path().filename(), ".window-state.json") << "leftover " << item.path();
  }
}

TEST_F(WindowStateFile, MissingOrDamagedFilesReadAsNoState) {
  EXPECT_FALSE(readWindowState(file_, "main").ok());
  const std::string full =
      R"({"main":{"x":10,"y":20,"width":1200,"height":820,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})";
  // Besides broken JSON, these cover a wrong root type, an absent window, absent flags, wrong
  // value types and impossible sizes. The width 99999999999 is there because it does not fit in 32
  // bits, whose signed maximum is 2147483647.
  const std::vector<std::string> cases{
      "",
      "{",
      full.substr(0, full.size() / 2),
      "[]",
      "null",
      "\x00\x01garbage",
      R"({"main": 5})",
      R"({"other":{"x":10}})",
      R"({"main":{"x":10,"y":20,"width":1200,"height":820}})",
      R"({"main":{"x":"10","y":20,"width":1200,"height":820,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
      R"({"main":{"x":10,"y":20,"width":0,"height":820,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
      R"({"main":{"x":10,"y":20,"width":1200,"height":-5,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
      R"({"main":{"x":10,"y":20,"width":99999999999,"height":820,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
      R"({"main":{"x":10.5,"y":20,"width":1200,"height":820,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
      R"({"main":{"x":10,"y":20,"width":1200,"height":820,"maximized":"no","visible":true,"decorated":true,"fullscreen":false}})",
  };
  for (const std::string& text : cases) {
    writeRaw(text);
    EXPECT_FALSE(readWindowState(file_, "main").ok()) << text;
  }
  // The unaltered text must be accepted, which shows that the cases built from it fail because of
  // their one change.
  writeRaw(full);
  EXPECT_TRUE(readWindowState(file_, "main").ok());
}

// Content that cannot be parsed must not block saving, or one damaged file would stop the state
// from ever being stored again.
TEST_F(WindowStateFile, CorruptFileIsReplacedOnWrite) {
  writeRaw("{not json");
  ASSERT_TRUE(writeWindowState(file_, "main", WindowStateRecord{{5, 5}, {1000, 700}}).ok());
  EXPECT_TRUE(readWindowState(file_, "main").ok());
}

TEST_F(WindowStateFile, UnwritableFolderIsAnError) {
  fs::create_directories(dir_);
  // A regular file under the folder's name makes it impossible to create the folder, whatever
  // rights the user running the test has.
  std::ofstream(dir_ / "settings") << "a file where the folder should be";
  EXPECT_FALSE(writeWindowState(file_, "main", WindowStateRecord{}).ok());
}
