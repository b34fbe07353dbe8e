// Names drawn so that none reads as another: a table of hostile names and what the UI shows.
#include "core/support/visible_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vy {
namespace {

struct NameCase {
  std::string bytes;
  std::string shown;
  NameFault fault;
};

TEST(VisibleName, HostileNamesAreDrawnVisiblyAndSaidWhyTheyCannotOpen) {
  const NameCase cases[] = {
      {"utils.py", "utils.py", NameFault::None},
      {"модуль.py", "модуль.py", NameFault::None},
      {"bad\xff\xfename.py", "bad⟨0xFF⟩⟨0xFE⟩name.py", NameFault::NotUtf8},
      {"cut\xe2\x80.py", "cut⟨0xE2⟩⟨0x80⟩.py", NameFault::NotUtf8},
      {"two\nlines.py", "two⟨U+000A⟩lines.py", NameFault::ControlCharacter},
      {"tab\t.py", "tab⟨U+0009⟩.py", NameFault::ControlCharacter},
      {"sep\u2028.py", "sep⟨U+2028⟩.py", NameFault::ControlCharacter},
      {"\u202eyp.slitu", "⟨U+202E⟩yp.slitu", NameFault::None},
      {"utils\u200b.py", "utils⟨U+200B⟩.py", NameFault::None},
      {"\ufeffutils.py", "⟨U+FEFF⟩utils.py", NameFault::None},
      {"a\u2066b\u2069.py", "a⟨U+2066⟩b⟨U+2069⟩.py", NameFault::None},
      {"lrm\u200e.py", "lrm⟨U+200E⟩.py", NameFault::None},
      // A name that spells an escape out keeps its own form.
      {"utils⟨U+200B⟩.py", "utils⟨U+27E8⟩U+200B⟩.py", NameFault::None},
  };
  std::set<std::string> shown;
  for (const NameCase& c : cases) {
    EXPECT_EQ(visible_name(c.bytes), c.shown) << c.bytes;
    EXPECT_EQ(name_fault(c.bytes), c.fault) << c.bytes;
    EXPECT_TRUE(shown.insert(visible_name(c.bytes)).second) << c.bytes;
  }
  EXPECT_EQ(visible_name(""), "");
}

}  // namespace
}  // namespace vy
