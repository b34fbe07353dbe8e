#pragma once
// Path helpers shared by the pickers: the file:// URIs the desktop answers with, and the home
// folder that a start folder of "~" or "~/..." names.

#include <optional>
#include <string>
#include <string_view>

namespace vy::app {

// The local path of a file:// URI ("file:///a%20b" or "file://localhost/a%20b" gives "/a b"),
// percent escapes decoded byte for byte. nullopt for another scheme, another host, a malformed
// escape or an escaped NUL.
std::optional<std::string> file_uri_to_path(std::string_view uri);

// $HOME when set and not empty; otherwise the password database's home of this user; else "/".
std::string home_folder();

// "~" and "~/rest" name the home folder; every other text is returned as it is.
std::string expand_home_prefix(std::string_view folder);

}  // namespace vy::app
