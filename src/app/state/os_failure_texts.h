#pragma once
// The system's own words for a failure ("No space left on device (os error 28)"), in the UI's
// language: the known causes reworded in Russian, the error number kept.

#include <string>
#include <string_view>

namespace vy::app {

// `reason` as a writer gave it ("not a regular file", or text that ends with the system's
// "<words> (os error N)"): in Russian when asked, a known cause in Russian words and the text
// before the system's words dropped; any other reason unchanged.
std::string os_failure_text(std::string_view reason, bool russian);

}  // namespace vy::app
