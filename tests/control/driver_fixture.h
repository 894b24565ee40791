// A start directory A:\LOGO on a temporary drive, the console in the screen
// model and a scripted keyboard, for tests that run the driver.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/state.h"
#include "control/main_driver.h"
#include "filelist/entry_list.h"
#include "platform/keyboard/keyboard.h"
#include "platform/testing.h"
#include "support/temp_drives.h"
#include "titles/catalogue.h"

namespace driver_fixture {

inline constexpr uint8_t KEY_A = 0x1E;     // a letter: no key of the loop
inline constexpr uint8_t KEY_HOME = 0x3E;  // HOME/CLR
inline constexpr uint8_t KEY_SHIFT_F1 = 0x82;

// One thing the user does: a key, or a line typed at a prompt (Shift-JIS).
using Step = std::variant<uint8_t, std::string>;

inline void push_input(const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (const uint8_t* key = std::get_if<uint8_t>(&step)) {
      test_platform::push_keys({*key});
    } else {
      test_platform::push_line(std::get<std::string>(step));
    }
  }
}

// argv of the program for the given arguments; the strings live in words.
inline std::vector<char*> make_argv(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// The list and the catalogue of an earlier run in this process. The
// program itself never frees the catalogue; runs in one test process do.
inline void release_run_memory() {
  if (g_state.entry_slots > 0) free_entries(static_cast<int16_t>(g_state.entry_slots - 1));
  free_titles();
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_start(); }
  void TearDown() override { release_run_memory(); }

  // A new tree with an empty A:\LOGO, nothing mapped yet but drive A.
  void fresh_start() {
    release_run_memory();
    reset_global_state();
    unsetenv("PIKOTLIB");
    test_platform::use_test_console();
    test_platform::reset_keyboard();
    tree_ = std::make_unique<TempDrives>();
    tree_->dir("A/LOGO");
    tree_->map('A', "A");
  }

  // Files of the start directory, host names relative to A/LOGO; a name
  // ending in "/" is a directory.
  void add_files(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      if (!name.empty() && name.back() == '/') {
        tree_->dir("A/LOGO/" + name.substr(0, name.size() - 1));
      } else {
        tree_->file("A/LOGO/" + name, "to main\r\nend\r\n");
      }
    }
  }

  // Configures the drives with A:\LOGO current; words become argv.
  void start(std::vector<std::string> args) {
    tree_->start("A/LOGO");
    words_ = {"pikosel"};
    words_.insert(words_.end(), args.begin(), args.end());
    argv_ = make_argv(words_);
  }

  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return argv_.data(); }
  TempDrives& drives() { return *tree_; }

  std::unique_ptr<TempDrives> tree_;
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

// "F00.LG", "F01.LG", ...: numbered names sort in their order.
inline std::vector<std::string> numbered_files(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.lg", i);
    names.emplace_back(name);
  }
  return names;
}

}  // namespace driver_fixture
