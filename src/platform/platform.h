// Start of the platform: the command line's own options, the environment,
// the drive table, the console and the terminal mode.
#pragma once

// Returns -1 when the system is to run, otherwise the exit status to end
// with at once (--help, --version, a platform error: one line on stderr, 2).
int platform_start(int argc, char** argv);
// The command line as the system sees it: Shift-JIS, argv[0] first.
int platform_argc();
char** platform_argv();
