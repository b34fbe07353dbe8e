#pragma once
// Names and paths as the UI draws them, so that none reads as another: characters that change the
// text's direction or draw nothing (U+200B–U+200F, U+202A–U+202E, U+2066–U+2069, U+FEFF), control
// characters (a newline among them) and line separators are written out as "⟨U+202E⟩", each byte
// of an invalid UTF-8 sequence as "⟨0xFF⟩", and "⟨" itself as "⟨U+27E8⟩", which keeps two
// different names different.

#include <string>
#include <string_view>

namespace vy {

std::string visible_name(std::string_view bytes);

// Whether the name can stand for its file in a path the program opens: valid UTF-8 without a
// control character or a line separator.
enum class NameFault { None, NotUtf8, ControlCharacter };
NameFault name_fault(std::string_view bytes);

}  // namespace vy
