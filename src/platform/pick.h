// The picked file for the program's caller (-p FILE): once a run ends after
// RETURN, the host path of the file handed over and a line feed (a NUL with
// -0), written to FILE or to standard output; a run that ends without a
// pick writes nothing and ends with 130. While standard output carries the
// choice, the screen and the keys use the controlling terminal.
#pragma once

// RETURN is about to hand dos_path over in the hand-over file (a name of
// blanks picks nothing). Without -p nothing comes of it.
void pick_hand_over(const char* dos_path);
