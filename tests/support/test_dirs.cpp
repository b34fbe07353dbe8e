/*
 * Returns the two folder paths held in macros set outside the code.
 */
#include "support/test_dirs.h"

namespace vy::test {

const char* source_dir() {
  return VY_TEST_SOURCE_DIR;
}

const char* binary_dir() {
  return VY_TEST_BINARY_DIR;
}

}  // namespace vy::test
