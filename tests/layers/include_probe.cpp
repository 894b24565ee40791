// Built against one layer's library by the layer tests: it includes the
// header PROBE_HEADER names and nothing else.
#include PROBE_HEADER
