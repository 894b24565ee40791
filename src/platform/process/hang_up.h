// A hang-up of the terminal noticed during long work, while no key is read
// (a drive search, a long listing): the program ends as on SIGHUP.
#pragma once

// Cheap enough for every step of a walk: the kernel is asked at most every
// 100 ms, and only while the terminal is in raw mode.
void hang_up_check();
