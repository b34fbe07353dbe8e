#pragma once
// The blocks an assistant message body is split into, in text order.

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace vy::app {
namespace chat_blocks {

struct Heading {
  std::string text;
  std::size_t level = 1;  // the number of leading '#'
  friend bool operator==(const Heading&, const Heading&) = default;
};
struct Paragraph {
  std::vector<std::string> lines;  // one per source line, as written
  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};
struct BulletList {
  std::vector<std::string> items;  // marker removed
  friend bool operator==(const BulletList&, const BulletList&) = default;
};
struct NumberedList {
  std::vector<std::string> items;  // number and '.' removed
  friend bool operator==(const NumberedList&, const NumberedList&) = default;
};
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  friend bool operator==(const Table&, const Table&) = default;
};
struct Code {
  std::vector<std::string> lines;  // verbatim
  friend bool operator==(const Code&, const Code&) = default;
};

}  // namespace chat_blocks

using ChatBlock =
    std::variant<chat_blocks::Heading, chat_blocks::Paragraph, chat_blocks::BulletList,
                 chat_blocks::NumberedList, chat_blocks::Table, chat_blocks::Code>;

}  // namespace vy::app
