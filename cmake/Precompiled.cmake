# Precompiled headers: the standard library, nlohmann/json, fmt and spdlog for every module, and
# GoogleTest and GoogleMock besides for every test. Each set is compiled once, by a donor target,
# and reused by all others (REUSE_FROM). A precompiled header is used only where the macros its
# headers test are defined alike (GCC says "not used because ... is defined" otherwise), so every
# module and test links what the donors link (VY_PCH_LINKS: their macros), and every C++ object is
# compiled with -pthread (glib's flags bring it to some, and with it _REENTRANT). GCC only:
# clang refuses a precompiled header built with other options instead of falling back to the
# header (the fuzz build).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  option(OSTREL_PCH "Precompile the standard and third-party headers" ON)
else()
  set(OSTREL_PCH OFF)
endif()

set(VY_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstring> <deque> <expected>
  <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
  <string_view> <thread> <unordered_map> <utility> <variant> <vector>
  <nlohmann/json.hpp> <fmt/format.h> <spdlog/spdlog.h>)
set(VY_PCH_TEST_HEADERS ${VY_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
set(VY_PCH_LINKS nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog)

if(OSTREL_PCH)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-pthread>)
  set(pch_dir ${CMAKE_BINARY_DIR}/pch)
  file(WRITE ${pch_dir}/pch_library.cpp "// The donor of the modules' precompiled headers.\n")
  add_library(vy_pch_library STATIC ${pch_dir}/pch_library.cpp)
  target_link_libraries(vy_pch_library PRIVATE vy_warnings ${VY_PCH_LINKS})
  target_precompile_headers(vy_pch_library PRIVATE ${VY_PCH_HEADERS})

  file(WRITE ${pch_dir}/pch_test.cpp "// The donor of the tests' precompiled headers.\n")
  add_executable(vy_pch_test ${pch_dir}/pch_test.cpp)
  target_link_libraries(vy_pch_test PRIVATE vy_warnings ${VY_PCH_LINKS}
    GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(vy_pch_test PRIVATE ${VY_PCH_TEST_HEADERS})
  # Qt makes its users -fPIC; every test is, so that the tests' header fits them all.
  target_compile_options(vy_pch_test PRIVATE -fPIC)
endif()

# vy_precompiled_headers(<target> module|test)
function(vy_precompiled_headers target kind)
  if(NOT OSTREL_PCH)
    return()
  endif()
  target_link_libraries(${target} PRIVATE ${VY_PCH_LINKS})
  if(kind STREQUAL "test")
    target_compile_options(${target} PRIVATE -fPIC)
    target_precompile_headers(${target} REUSE_FROM vy_pch_test)
  else()
    target_precompile_headers(${target} REUSE_FROM vy_pch_library)
  endif()
endfunction()
