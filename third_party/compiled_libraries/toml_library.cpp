// toml++'s compiled part, built from the system's headers into our own binary (see
// fmt_library.cpp): its one implementation unit.
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
