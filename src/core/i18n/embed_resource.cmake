# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P embed_resource.cmake
# Writes a .cpp defining `std::string_view vy::<name>()` over the input's exact bytes.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT}.new
"// Generated from ${INPUT}; do not edit.\n"
"#include <string_view>\n\n"
"#include \"core/i18n/embedded_resources.h\"\n\n"
"namespace vy {\n"
"namespace {\n"
"constexpr unsigned char kBytes[${size} + 1] = {\n  ${bytes}0x00};\n"
"}  // namespace\n\n"
"std::string_view ${FUNCTION}() {\n"
"  return std::string_view(reinterpret_cast<const char*>(kBytes), ${size});\n"
"}\n\n"
"}  // namespace vy\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
