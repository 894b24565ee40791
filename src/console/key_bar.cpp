/*
 * Hands out the key bar's label table as a view of static storage, so the span outlives the call.
 */
#include "console/key_bar.h"

#include "platform/codeset/sjis.h"
#include "platform/keyboard/keyboard.h"

std::span<const KeyBarLabel> key_bar_labels() {
  // Each text must fill its columns exactly, as draw_key_bar places the cursor once: 18 to 31
  // takes 14 bytes.
  static const KeyBarLabel labels[] = {
      {SJ("f･1 ｶﾚﾝﾄ･ﾃﾞｨﾚｸﾄﾘ"), 1, 16, scan::f1}, {SJ(" f･2 ﾃﾞｨﾚｸﾄﾘ  "), 18, 31, scan::f2},
      {SJ(" f･3 ドライブ "), 33, 46, scan::f3},  {SJ(" f･4 次ページ "), 48, 61, scan::f4},
      {SJ(" f･5 前ページ "), 63, 76, scan::f5},
  };
  return labels;
}
