// PLACEHOLDER: to be replaced by its owner.
#include "control/main_driver.h"

int pikosel_main(int, char**) { return 0; }
