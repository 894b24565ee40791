// Room console: the PC-98 text screen behind standard output. The system
// writes the PC-98 console's escape sequences and Shift-JIS through the
// narrow calls below (the equivalents of putc, puts, fputs and printf on
// stdout); the room sends that stream on as the pc98 byte stream, or keeps a
// screen model of 80 x 25 cells and draws it on the host terminal.
// Promise: the system's bytes are never changed on the pc98 wire, and the
// host terminal shows what a PC-98 would, whatever its code set.
#pragma once

// putc(c, stdout): one byte.
void con_putc(int c);
// puts(s): the text and a line feed.
void con_puts(const char* s);
// fputs(s, stdout): the text alone.
void con_write(const char* s);
// printf(fmt, ...) on stdout.
int con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// fflush(stdout); in terminal mode the screen is brought up to date.
void con_flush();
