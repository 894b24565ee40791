// Checked allocation: memory that runs out ends the program with its message.
#pragma once

// Stops the program with the out-of-memory message when p is null.
void check_allocated(const void* p);
// A heap copy of text in exactly as many bytes as it needs, checked.
char* heap_copy(const char* text);
