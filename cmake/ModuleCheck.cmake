# Build-time half of the module dependency check (cmake -P): every #include "<module dir>/…" in a
# module's files must name the module itself or one it depends on, and headers in an internal/
# folder belong to their own module only. The manifest (written at configure time by
# vy_check_module_dependencies) lists each module's folder below src/ and what it may include.
# Usage: cmake -DMANIFEST=<file> -DSTAMP=<file> -P ModuleCheck.cmake
cmake_minimum_required(VERSION 3.25)
include(${MANIFEST})

# The module owning an include path: the one whose folder is the longest prefix of it.
function(_vy_owner_of path out)
  set(best "")
  set(best_length 0)
  foreach(module IN LISTS VY_CHECK_MODULES)
    set(dir "${VY_CHECK_DIR_${module}}")
    string(LENGTH "${dir}" length)
    string(LENGTH "${path}" path_length)
    if(length GREATER best_length AND path_length GREATER length)
      string(SUBSTRING "${path}" 0 ${length} head)
      string(SUBSTRING "${path}" ${length} 1 next)
      if(head STREQUAL dir AND next STREQUAL "/")
        set(best ${module})
        set(best_length ${length})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(module IN LISTS VY_CHECK_MODULES)
  set(dir "${VY_CHECK_SRC}/${VY_CHECK_DIR_${module}}")
  # Its headers and the sources the library compiles (a program's own source beside them is not
  # the module's).
  file(GLOB_RECURSE files "${dir}/*.h")
  list(APPEND files ${VY_CHECK_SOURCES_${module}})
  foreach(file IN LISTS files)
    # Files of a nested module are that module's.
    file(RELATIVE_PATH relative "${VY_CHECK_SRC}" "${file}")
    _vy_owner_of("${relative}" owner)
    if(NOT owner STREQUAL module)
      continue()
    endif()
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      _vy_owner_of("${included}" target)
      if(target STREQUAL "" OR target STREQUAL module)
        continue()
      endif()
      if(included MATCHES "/internal/")
        string(APPEND problems "  ${relative}: ${included} is internal to ${target}\n")
      elseif(NOT target IN_LIST VY_CHECK_ALLOWED_${module})
        string(APPEND problems
          "  ${relative}: includes ${included} of ${target}, which ${module} does not depend on\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Module includes that break the module layering:\n${problems}")
endif()
file(TOUCH "${STAMP}")
