// What the selector shows on the sample directory examples/, cell by cell,
// and how a locale without Japanese shows the same: shared by the runs in
// every terminal.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace terminals {

// Japanese and the frame as a C locale shows them: the frame in + - |, every
// other character the code set lacks as one ? per column.
std::string stand_in(const std::string& text);

// The list of examples/ is on the screen (text as capture gives it, one
// line per row), with its comment line drawn: the screen is complete.
bool sample_list_ready(const std::string& screen, bool japanese);

// Every cell of that list screen at its column: the title tag, the page
// number, the location and comment lines, the frame, the grid, the key bar.
void expect_sample_list(const std::string& screen, bool japanese);

// The frame as a Japanese code set draws it: + and | for the one-column
// pieces, one box character for each two-column piece (where a UTF-8
// terminal shows two). Seen through GNU
// screen's conversion to UTF-8, that character takes one column and the
// blank after it the other.
std::string japanese_code_set_frame(const std::string& text);
// The same check, for a Japanese code set seen through that conversion.
void expect_sample_list_in_japanese_code_set(const std::string& screen);

std::vector<std::string> screen_rows(const std::string& screen);

// The keys of the system, as each terminal is told to send them.
enum class Key { f1, f2, f3, f4, f5, page_up, page_down, up, down, left, right, esc, enter, count };

// A terminal the selector runs in, as the key journey drives it.
struct Driver {
  std::function<void(Key)> press;
  // Polls the screen until the condition holds; false after a timeout.
  std::function<bool(const std::function<bool(const std::string&)>&)> wait_for;
  std::function<std::string()> capture;
  // The terminal row that shows the screen's row 24 while a prompt is on
  // it: 24, or 23 on a terminal of 24 rows.
  int last_row = 24;
};

// Seventy LOGO files (two pages) and the record of an earlier run in dir.
void make_two_pages(const std::filesystem::path& dir);
// Every key of the system once over make_two_pages' list, each checked by
// what it shows, up to and including ESC. Afterwards the program ends with
// status 0 and the hand-over file holds HAND_OVER_AFTER_ESC.
void run_key_journey(const Driver& terminal, bool japanese);
extern const char HAND_OVER[];
extern const char HAND_OVER_AFTER_ESC[];

}  // namespace terminals
