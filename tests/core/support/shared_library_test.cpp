/*
 * Loads zlib at run time into structs of function pointers and checks both the working path and
 * the failures. Each macro list pairs a field with a library symbol and serves twice: to declare
 * the struct, then to fill it inside the loader's lambda. A failed load gives a false result whose
 * message names what was missing.
 */
#include "core/support/shared_library.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

namespace vy {
namespace {

#define VY_TEST_ZLIB_FUNCTIONS(X) X(version, zlibVersion) X(checksum, crc32)
struct ZlibFunctions {
  VY_DECLARE_LIBRARY_FUNCTIONS(VY_TEST_ZLIB_FUNCTIONS)
};
#define VY_TEST_MISSING_FUNCTIONS(X) X(version, zlibVersion) X(missing, vy_test_no_such_function)
// Declared but not defined here, so the lookup in zlib has a name it cannot find.
extern "C" int vy_test_no_such_function(int);
struct MissingFunctions {
  VY_DECLARE_LIBRARY_FUNCTIONS(VY_TEST_MISSING_FUNCTIONS)
};

TEST(SharedLibrary, BindsTypedFunctionsThatCallIntoTheLibrary) {
  auto zlib =
      load_library_functions<ZlibFunctions>("libz.so.1", [](LibraryBinder& bind, ZlibFunctions& f) {
        VY_BIND_LIBRARY_FUNCTIONS(VY_TEST_ZLIB_FUNCTIONS)
      });
  ASSERT_TRUE(zlib) << zlib.error().message();
  // Holds only while the loaded library has the version of the header the test was built with.
  EXPECT_EQ(std::string(zlib->version()), ZLIB_VERSION);
  const unsigned char bytes[] = {'a', 'b', 'c'};
  EXPECT_EQ(zlib->checksum(0, bytes, 3), 0x352441c2u);
}

TEST(SharedLibrary, MissingLibraryOrFunctionIsAnErrorNamingIt) {
  auto absent = SharedLibrary::open("libvy-no-such-library.so.0");
  ASSERT_FALSE(absent);
  EXPECT_NE(absent.error().message().find("libvy-no-such-library.so.0"), std::string::npos);

  auto missing = load_library_functions<MissingFunctions>(
      "libz.so.1", [](LibraryBinder& bind, MissingFunctions& f) {
        VY_BIND_LIBRARY_FUNCTIONS(VY_TEST_MISSING_FUNCTIONS)
      });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "libz.so.1: no function vy_test_no_such_function");
}

TEST(SharedLibrary, TestSwitchReportsEveryLibraryMissing) {
  ::setenv("OSTREL_TEST_NO_LAZY_LIBRARIES", "1", 1);
  auto zlib = SharedLibrary::open("libz.so.1");
  ::unsetenv("OSTREL_TEST_NO_LAZY_LIBRARIES");
  // Checked after the variable is unset, since a failed ASSERT returns at once and would leave it
  // set for later tests in the process.
  ASSERT_FALSE(zlib);
  EXPECT_EQ(zlib.error().message(),
            "libz.so.1: cannot open shared object file: No such file or directory");
}

}  // namespace
}  // namespace vy
