#pragma once
// The source and build folders of the test build, for tests that read fixtures from the source
// tree or run programs the build made. They are defined in one object of their own (test_dirs.cpp)
// so that no other test object depends on where the clone lives, and the compiler cache serves a
// build of the same commit in another folder.

namespace vy::test {

const char* source_dir();
const char* binary_dir();

}  // namespace vy::test

#define VY_SOURCE_DIR ::vy::test::source_dir()
#define VY_BINARY_DIR ::vy::test::binary_dir()
