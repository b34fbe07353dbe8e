#pragma once
// The FTL sources compiled into the program (generated from resources/*.ftl at build time).

#include <string_view>

namespace vy {

std::string_view en_us_ftl_source();
std::string_view ru_ru_ftl_source();

}  // namespace vy
