// The PC-98 line-drawing pieces the screens are built from: two Shift-JIS
// bytes each, one column wide on the PC-98 screen.
#pragma once

// The list frame (rows 4 to 22).
inline constexpr const char FRAME_TOP_LEFT[] = "\x86\x52";
inline constexpr const char FRAME_TOP_RIGHT[] = "\x86\x56";
inline constexpr const char FRAME_BOTTOM_LEFT[] = "\x86\x5A";
inline constexpr const char FRAME_BOTTOM_RIGHT[] = "\x86\x5E";
inline constexpr const char FRAME_HORIZONTAL[] = "\x86\xA3";
inline constexpr const char FRAME_SIDE[] = "\x86\x46";

// The progress box of the drive search (rows 5 to 11).
inline constexpr const char BOX_TOP_LEFT[] = "\x86\x4F";
inline constexpr const char BOX_TOP_RIGHT[] = "\x86\x53";
inline constexpr const char BOX_BOTTOM_LEFT[] = "\x86\x57";
inline constexpr const char BOX_BOTTOM_RIGHT[] = "\x86\x5B";
inline constexpr const char BOX_HORIZONTAL[] = "\x86\xA2";
inline constexpr const char BOX_SIDE[] = "\x86\x45";
