# The smoke runs of the benchmarks: every bench_* program of bench/ becomes a ctest test (label
# bench) that runs it once on its tiny input (VY_BENCH_SMOKE=1) and passes when it exits with 0
# and prints its ratio line. Nothing is timed. A benchmark whose peer is missing (a language server)
# exits with 77 and says why: the test is reported skipped.
function(vy_add_bench_smoke_tests)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*/CMakeLists.txt)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE" AND target MATCHES "^bench_")
        add_test(NAME ${target}.smoke
          COMMAND sh ${CMAKE_SOURCE_DIR}/bench/support/smoke_run.sh $<TARGET_FILE:${target}>)
        set_tests_properties(${target}.smoke PROPERTIES LABELS bench TIMEOUT 300
          SKIP_RETURN_CODE 77 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
      endif()
    endforeach()
  endforeach()
endfunction()
