// PLACEHOLDER: to be replaced by its owner.
#include "platform/screen_model.h"

ScreenModel::ScreenModel() {}
void ScreenModel::reset() {}
void ScreenModel::feed(std::string_view) {}
void ScreenModel::feed_byte(unsigned char) {}
std::string ScreenModel::text(int, int, int) const { return {}; }
std::string ScreenModel::text_utf8(int, int, int) const { return {}; }
