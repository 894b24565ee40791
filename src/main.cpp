// The program: the platform starts, then the selector runs.
#include "control/main_driver.h"
#include "platform/dos/dos_helpers.h"
#include "platform/exit.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  int status = platform_start(argc, argv);
  if (status >= 0) {
    stop_dos_workers();
    return status;
  }
  // The console and the terminal are given back however the selector ends.
  dos_exit(pikosel_main(platform_argc(), platform_argv()));
}
