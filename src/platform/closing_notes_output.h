// The closing notes as the exit writes them on standard error.
#pragma once

#include <string>
#include <vector>

// The notes so far, each without the program's name and line feed.
const std::vector<std::string>& closing_notes();
void closing_notes_clear();
// A note of the platform's own, without the program's name.
void closing_notes_add(std::string note);
// Writes each note as "pikosel: note" on standard error, then forgets them.
void closing_notes_write();
// Memory ran out and the run stops for it: told at the end, without taking
// memory now or then.
void closing_notes_out_of_memory();

// Exit status of a platform error that stops the run.
constexpr int PLATFORM_ERROR = 2;
// One line "pikosel: message" on standard error, at once (a terminal that
// does not read gets what it takes within a second).
void platform_report(const std::string& message);
