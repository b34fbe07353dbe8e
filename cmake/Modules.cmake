# Module discovery: every folder below src/, tests/, bench/ or fuzz/ that holds a CMakeLists.txt is added
# directly from the top level, so a module's CMakeLists never adds its sub-folders and modules can be added
# without editing any shared file.
function(vy_add_subdirectories root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS
    RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# vy_module(<target> [UMBRELLA vy_ide_core|vy_ide_app|vy_ui] [DEPS ...] [PRIVATE_DEPS ...] [SOURCES ...])
# A static library from the .cpp files of the current folder and its sub-folders (unless SOURCES is given;
# sub-folders with a CMakeLists.txt of their own are left out). Include paths are rooted at src/, so code
# includes "core/support/result.h".
function(vy_module target)
  cmake_parse_arguments(ARG "" "UMBRELLA" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(nested_list IN LISTS nested)
      get_filename_component(nested_dir ${nested_list} DIRECTORY)
      list(FILTER sources EXCLUDE REGEX "^${nested_dir}/")
    endforeach()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE vy_warnings ${ARG_PRIVATE_DEPS})
  vy_precompiled_headers(${target} module)
  if(ARG_UMBRELLA)
    set_property(GLOBAL APPEND PROPERTY VY_UMBRELLA_${ARG_UMBRELLA} ${target})
  endif()
endfunction()

# The umbrella libraries named by design: vy_ide_core (no Qt), vy_ui and vy_ide_app.
function(vy_finish_umbrella_libraries)
  foreach(umbrella vy_ide_core vy_ui vy_ide_app)
    if(NOT TARGET ${umbrella})
      get_property(members GLOBAL PROPERTY VY_UMBRELLA_${umbrella})
      add_library(${umbrella} INTERFACE)
      target_link_libraries(${umbrella} INTERFACE ${members})
    endif()
  endforeach()
endfunction()

# vy_test(<target> LABEL unit|integration|lsp|ui [DEPS ...] [SOURCES ...] [ENV ...])
# A GoogleTest executable; without SOURCES it takes the *_test.cpp files of the current folder.
function(vy_test target)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "DEPS;SOURCES;ENV" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  # The build's folders come from vy_test_dirs (support/test_dirs.h), not from the command line, so
  # test objects do not depend on where the clone lives.
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} vy_warnings vy_test_dirs GTest::gtest
    GTest::gmock GTest::gtest_main)
  # Programs that run Qt (they name its platform) fail the running test on any Qt warning.
  if(ARG_ENV MATCHES "QT_QPA_PLATFORM")
    target_link_libraries(${target} PRIVATE vy_qt_test_guard)
  endif()
  vy_precompiled_headers(${target} test)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${ARG_ENV}")
endfunction()
