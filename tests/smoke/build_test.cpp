/*
 * Checks that a reset empties drive_list and makes title_last negative.
 */
#include <gtest/gtest.h>

#include "common/state.h"

TEST(Build, GlobalStateStartsReset) {
  reset_global_state();
  EXPECT_EQ(g_state.drive_list[0], DRIVE_END);
  EXPECT_LT(g_state.title_last, 0);
}
