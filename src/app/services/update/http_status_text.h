#pragma once
// A status as the update messages quote it: the number, a blank and its standard reason phrase
// ("404 Not Found"), or "<unknown status code>" after a number without one.

#include <string>

namespace vy::app {

std::string http_status_text(long status);

}  // namespace vy::app
