// The key sequences that terminfo gives for the terminal in TERM.
#pragma once

#include "platform/keyboard/key_decoder.h"

// Adds kf1-kf10, the cursor keys, knp, kpp and the editing keys to the
// decoder, when terminfo knows the terminal.
void add_terminfo_sequences(KeyDecoder* decoder);
