// A benchmark, not a test: run it with
//   test_filelist --gtest_also_run_disabled_tests --gtest_filter='*SortBenchmark*'
// It times the rebuild's sort for growing lists of shuffled names and prints
// the time per n log2 n, which stays about level when the sort is n log n.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "control/state.h"
#include "filelist/entry_list.h"
#include "list_fixture.h"

namespace {

double seconds_to_sort(int entries, std::mt19937& random) {
  std::vector<int> order(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) order[static_cast<size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), random);
  list_fixture::start_without_list();
  free_entries(-1);
  int16_t last = static_cast<int16_t>(entries - 1);
  allocate_entry_arrays(last);
  for (int i = 0; i < entries; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "C:\\D%03d\\F%06d.LG", i % 500, order[static_cast<size_t>(i)]);
    store_entry_path(static_cast<int16_t>(i), path);
    g_state.entry_names[i] = strdup(file_name_part(path));
  }
  auto start = std::chrono::steady_clock::now();
  sort_entries(last);
  auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(stop - start).count();
}

TEST(SortBenchmark, DISABLED_GrowsAsNLogN) {
  std::mt19937 random(1);
  std::printf("%8s %12s %20s\n", "entries", "ms", "ns per n log2 n");
  for (int entries : {3750, 7500, 15000, 30000}) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) best = std::min(best, seconds_to_sort(entries, random));
    double per = best * 1e9 / (entries * std::log2(static_cast<double>(entries)));
    std::printf("%8d %12.3f %20.3f\n", entries, best * 1e3, per);
  }
  list_fixture::start_without_list();
}

}  // namespace
