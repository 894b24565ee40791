// The recording console of the unit tests: the system's bytes kept as
// written, and the screen a PC-98 would show for them; nothing reaches
// standard output. Every cell is under the mouse, as on a screen of
// exactly 80 x 25.
#include <string>
#include <string_view>

#include "platform/console/console_sink.h"
#include "platform/console/screen_model.h"
#include "platform/testing.h"

namespace test_platform {

namespace {

class RecordingConsole final : public ConsoleSink {
 public:
  ScreenModel model;
  std::string log;

  void write(std::string_view bytes) override {
    log.append(bytes);
    feed_console_device(model, bytes);
  }

  const ScreenModel* screen() const override { return &model; }

  bool mouse_active() const override { return true; }

  bool cell_at(int host_col, int host_row, int* col, int* row) const override {
    if (host_col < 0 || host_col >= ScreenModel::COLS || host_row < 0 || host_row >= ScreenModel::ROWS) return false;
    *col = host_col;
    *row = host_row;
    return true;
  }
};

RecordingConsole& recording() {
  static RecordingConsole instance;
  return instance;
}

}  // namespace

void use_test_console() {
  RecordingConsole& sink = recording();
  sink.model.reset();
  sink.log.clear();
  set_console_sink(&sink);
}

ScreenModel& screen() { return recording().model; }

const std::string& bytes() { return recording().log; }

void clear_bytes() { recording().log.clear(); }

}  // namespace test_platform
