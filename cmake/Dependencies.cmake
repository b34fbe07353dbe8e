# Libraries from the system (installed by scripts/bootstrap).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(LIBGIT2 REQUIRED IMPORTED_TARGET libgit2)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Svg)
# Qt's own font database reads it; the platform layer starts its reading early (start_up_work.cpp)
# through the library Qt loaded, so the program does not link it itself.
find_package(Fontconfig REQUIRED)
if(OSTREL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Libraries opened on first use (core/support/shared_library.h) rather than linked, so that the
# start maps none of them nor their dependencies: a module takes the headers of one through
# vy_<name>_headers and the SONAME its library file declares through VY_<NAME>_SONAME.
function(vy_library_soname out library_file)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library_file}
    OUTPUT_VARIABLE dump RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "${library_file} declares no SONAME")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

function(vy_headers_only target imported)
  add_library(${target} INTERFACE)
  foreach(property INCLUDE_DIRECTORIES COMPILE_OPTIONS COMPILE_DEFINITIONS)
    set_property(TARGET ${target} PROPERTY INTERFACE_${property}
      $<TARGET_PROPERTY:${imported},INTERFACE_${property}>)
  endforeach()
  set_property(TARGET ${target} PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
    $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()

pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
vy_library_soname(VY_FONTCONFIG_SONAME ${Fontconfig_LIBRARIES})
vy_headers_only(vy_fontconfig_headers Fontconfig::Fontconfig)
list(GET CURL_LIBRARIES 0 curl_file)
list(GET LIBGIT2_LINK_LIBRARIES 0 git2_file)
list(GET LIBSECRET_LINK_LIBRARIES 0 secret_file)
list(GET GIO_LINK_LIBRARIES 0 gio_file)
vy_library_soname(VY_LIBCURL_SONAME ${curl_file})
vy_library_soname(VY_LIBGIT2_SONAME ${git2_file})
vy_library_soname(VY_LIBSECRET_SONAME ${secret_file})
vy_library_soname(VY_GIO_SONAME ${gio_file})
vy_library_soname(VY_LIBCRYPTO_SONAME ${OPENSSL_CRYPTO_LIBRARY})
vy_headers_only(vy_curl_headers CURL::libcurl)
vy_headers_only(vy_libgit2_headers PkgConfig::LIBGIT2)
vy_headers_only(vy_libsecret_headers PkgConfig::LIBSECRET)
vy_headers_only(vy_gio_headers PkgConfig::GIO)
vy_headers_only(vy_crypto_headers OpenSSL::Crypto)

# yaml-cpp and utf8proc are linked from their static archives, with the same headers and
# definitions: two shared libraries fewer for the start to map.
find_library(VY_YAML_CPP_ARCHIVE libyaml-cpp.a REQUIRED)
add_library(vy_yaml_cpp STATIC IMPORTED)
set_property(TARGET vy_yaml_cpp PROPERTY IMPORTED_LOCATION ${VY_YAML_CPP_ARCHIVE})
set_property(TARGET vy_yaml_cpp PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  $<TARGET_PROPERTY:yaml-cpp,INTERFACE_INCLUDE_DIRECTORIES>)
find_library(VY_UTF8PROC_ARCHIVE libutf8proc.a REQUIRED)
vy_headers_only(vy_utf8proc PkgConfig::UTF8PROC)
target_link_libraries(vy_utf8proc INTERFACE ${VY_UTF8PROC_ARCHIVE})

# fmt, spdlog and toml++ are compiled from the system's headers into static libraries of our own
# (third_party/compiled_libraries): each shared library the program links is one more for the start
# to map, and for the loader to bind a thousand symbols of. The names and definitions are the
# system packages' (their SHARED definitions only set the symbols' visibility on Linux), so every
# object is compiled exactly as against the shared libraries.
set(vy_compiled ${CMAKE_SOURCE_DIR}/third_party/compiled_libraries)
find_path(VY_FMT_INCLUDE_DIR fmt/format-inl.h REQUIRED)
find_path(VY_SPDLOG_INCLUDE_DIR spdlog/spdlog-inl.h REQUIRED)
find_path(VY_TOMLPP_INCLUDE_DIR toml++/toml.h REQUIRED)
add_library(vy_fmt STATIC ${vy_compiled}/fmt_library.cpp)
target_include_directories(vy_fmt SYSTEM PUBLIC ${VY_FMT_INCLUDE_DIR})
target_compile_definitions(vy_fmt PUBLIC FMT_SHARED)
target_compile_features(vy_fmt PUBLIC cxx_variadic_templates)
add_library(fmt::fmt ALIAS vy_fmt)
add_library(vy_spdlog STATIC ${vy_compiled}/spdlog_library.cpp)
target_include_directories(vy_spdlog SYSTEM PUBLIC ${VY_SPDLOG_INCLUDE_DIR})
target_compile_definitions(vy_spdlog PUBLIC SPDLOG_SHARED_LIB SPDLOG_COMPILED_LIB
  SPDLOG_FMT_EXTERNAL)
target_link_libraries(vy_spdlog PUBLIC Threads::Threads fmt::fmt)
add_library(spdlog::spdlog ALIAS vy_spdlog)
add_library(vy_tomlplusplus STATIC ${vy_compiled}/toml_library.cpp)
target_include_directories(vy_tomlplusplus SYSTEM PUBLIC ${VY_TOMLPP_INCLUDE_DIR})
target_compile_options(vy_tomlplusplus PUBLIC -DTOML_HEADER_ONLY=0 -DTOML_SHARED_LIB=1)
