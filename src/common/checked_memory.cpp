// Allocation that stops the program, with its message, when memory runs out.
#include "common/checked_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/fatal_stop.h"
#include "platform/console/console.h"
#include "platform/exit.h"

namespace {

// "プログラム実行に必要なデータ格納用メモリの確保が出来ません。" in Shift-JIS,
// spelt out: converting it when memory has run out would need memory.
constexpr char MEMORY_MESSAGE[] =
    "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x8e\xc0\x8d\x73\x82\xc9\x95\x4b\x97\x76\x82\xc8\x83\x66\x81\x5b"
    "\x83\x5e\x8a\x69\x94\x5b\x97\x70\x83\x81\x83\x82\x83\x8a\x82\xcc\x8a\x6d\x95\xdb\x82\xaa\x8f\x6f\x97\x88"
    "\x82\xdc\x82\xb9\x82\xf1\x81\x42";

// Memory kept back from the start for the stop itself: the message, the
// screen and the terminal given back all need some.
constexpr size_t RESERVE_SIZE = 1 << 20;
void* g_reserve = std::malloc(RESERVE_SIZE);

// How many stops for memory are under way on the program's thread: one
// that runs out again while it ends goes straight on to the end.
int g_memory_stops = 0;

}  // namespace

void check_allocated(const void* p) {
  if (p != nullptr) return;
  // The platform's own work ends undone there, never the program: the
  // platform does it again, and comes back here if memory is still short.
  dos_out_of_memory();
  std::free(g_reserve);
  g_reserve = nullptr;
  switch (g_memory_stops++) {
    case 0:
      con_puts(MEMORY_MESSAGE);
      fatal_exit();
    case 1:
      dos_exit(1);
    default:
      std::_Exit(1);
  }
}

namespace {

void stop_for_memory() { check_allocated(nullptr); }

// The one handler, set before main: the platform lists directories before
// the selector runs, and its allocations run out the same way.
const std::new_handler g_handler_before = std::set_new_handler(stop_for_memory);

}  // namespace

char* heap_copy(const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  // (The fresh memory is not handed over: the compiler would take it as read.)
  if (copy == nullptr) check_allocated(nullptr);
  std::memcpy(copy, text, size);
  return copy;
}
