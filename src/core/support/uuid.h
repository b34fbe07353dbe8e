#pragma once
// Random (version 4) UUIDs.

#include <string>

namespace vy {

// A random UUID, lower-case hyphenated ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"), from a CSPRNG.
std::string uuid_v4();

}  // namespace vy
