/*
 * Checks the raw and the UTF-8 file reader on real files in a temporary workspace: bytes come back
 * unchanged, invalid text is refused by the UTF-8 reader, and failures carry the system's message
 * with its error number.
 */
#include "core/support/file_text.h"

#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace vy {
namespace {

TEST(FileText, ReadsBytesAndChecksUtf8) {
  vy::test::TempWorkspace ws;
  ws.write_file("ok.txt", "caf\xC3\xA9\n");
  // The byte 0xFF occurs in no UTF-8 sequence, so only the raw reader accepts this file.
  ws.write_file("bad.txt", "a\xFF");
  EXPECT_EQ(read_whole_file(ws.path("bad.txt")).value(), "a\xFF");
  EXPECT_EQ(read_utf8_file(ws.path("ok.txt")).value(), "caf\xC3\xA9\n");
  auto bad = read_utf8_file(ws.path("bad.txt"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "stream did not contain valid UTF-8");
}

TEST(FileText, ErrorsCarryTheSystemText) {
  vy::test::TempWorkspace ws;
  auto missing = read_utf8_file(ws.path("missing.txt"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
  auto folder = read_whole_file(ws.root());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace vy
