/*
 * Polls standard input without waiting, at a limited rate and only in raw mode, and ends the
 * program once the terminal reports a hang-up.
 */
#include "platform/process/hang_up.h"

#include <poll.h>
#include <time.h>

#include <cstdint>

#include "platform/process/signals.h"
#include "platform/process/terminal_mode.h"

namespace {

constexpr int INPUT_FD = 0;
constexpr int64_t ASK_EVERY_NS = 100'000'000;

int64_t g_last_asked_ns = 0;

int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

void hang_up_check() {
  if (!terminal_raw_active()) return;
  const int64_t now = now_ns();
  // Asked at 5.00 s, a call at 5.06 s returns here and one at 5.10 s polls again.
  if (now - g_last_asked_ns < ASK_EVERY_NS) return;
  g_last_asked_ns = now;
  pollfd terminal{INPUT_FD, POLLIN, 0};
  // Typed keys stay unread for the key loop; only the hang-up counts.
  if (poll(&terminal, 1, 0) > 0 && (terminal.revents & POLLHUP) != 0) end_as_hang_up();
}
