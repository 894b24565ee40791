// The rebuild's heap sort over growing lists of shuffled names. Google
// Benchmark's complexity fit reports the growth; it should come out n log n.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/state.h"
#include "common/text.h"
#include "filelist/entry_list.h"

namespace {

void fill_shuffled_list(int entries, std::mt19937& random) {
  if (g_state.entry_slots > 0) free_entries(static_cast<int16_t>(g_state.entry_slots - 1));
  reset_global_state();
  std::vector<int> order(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) order[static_cast<size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), random);
  int16_t last = static_cast<int16_t>(entries - 1);
  allocate_entry_arrays(last);
  for (int i = 0; i < entries; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "C:\\D%03d\\F%06d.LG", i % 500, order[static_cast<size_t>(i)]);
    store_entry_path(static_cast<int16_t>(i), path);
  }
  // Display names as the rebuild makes them, without the new-file rules.
  for (int i = 0; i <= last; ++i) {
    const char* name = file_name_part(g_state.entry_paths[i]);
    size_t size = std::char_traits<char>::length(name) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    std::memcpy(copy, name, size);
    g_state.entry_names[i] = copy;
  }
}

void BM_SortEntries(benchmark::State& state) {
  std::mt19937 random(1);
  int entries = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    fill_shuffled_list(entries, random);
    state.ResumeTiming();
    sort_entries(static_cast<int16_t>(entries - 1));
  }
  state.SetComplexityN(entries);
}

BENCHMARK(BM_SortEntries)
    ->RangeMultiplier(2)
    ->Range(3750, 30000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
