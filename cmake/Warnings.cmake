# Warning flags for our own targets only (grammar sources are compiled without them).
add_library(vy_warnings INTERFACE)
target_compile_options(vy_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic>)
