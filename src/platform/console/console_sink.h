// Where the console's output goes: standard output normally (the pc98
// stream, or the screen model drawn on the host terminal), a recording sink
// under the unit tests.
#pragma once

#include <string_view>

class ScreenModel;

class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  // The system's bytes, as it wrote them.
  virtual void write(std::string_view bytes) = 0;
  // The screen the bytes built, for the echo of a typed line; null for a
  // sink that keeps none.
  virtual const ScreenModel* screen() const = 0;
  // Whether mouse reports are taken, and the screen cell under a position
  // of the host (all from 0); a sink without a mouse has neither.
  virtual bool mouse_active() const { return false; }
  virtual bool cell_at(int /*host_col*/, int /*host_row*/, int* /*col*/, int* /*row*/) const { return false; }
};

// Installs a sink in place of the output console_open chose (null: back to
// it). Not owned; console_open drops it.
void set_console_sink(ConsoleSink* sink);

// What the console device makes of the system's bytes, for a sink that
// keeps a screen: text-mode standard output turns each LF into CR LF first.
void feed_console_device(ScreenModel& screen, std::string_view bytes);
