/*
 * Checks and passes one JSON value of any accepted shape by recursive descent, moving the cursor's
 * shared position past it, or marks the whole walk failed at the first fault.
 */
#include "core/support/json_cursor.h"

namespace vy::json {

// Out of line: it recurses, and most payload members it passes are short.
void Cursor::skip_value(int depth) {
  if (!expect_value()) return;
  std::string unused;
  std::uint64_t magnitude = 0;
  bool negative = false;
  switch (*at_) {
    case '{':
    case '[': {
      const bool object = *at_ == '{';
      // `depth` is this call's own copy and starts from the levels already entered, so nothing is
      // undone on return: with 64 containers open, one more bracket faults.
      if (++depth > kMaxDepth) {
        fault();
        return;
      }
      ++at_;
      const char closing = object ? '}' : ']';
      bool first = true;
      while (true) {
        at_ = lex::skip_space(at_, end_);
        if (at_ == end_) {
          fault();
          return;
        }
        // An immediate close is accepted only before the first item. In [1,] the bracket after the
        // comma is read as a value instead, and faults.
        if (*at_ == closing && first) {
          ++at_;
          return;
        }
        if (object) {
          if (*at_ != '"' || !lex::read_string<false>(at_, end_, unused)) {
            fault();
            return;
          }
          at_ = lex::skip_space(at_, end_);
          if (at_ == end_ || *at_ != ':') {
            fault();
            return;
          }
          ++at_;
        }
        skip_value(depth);
        // The nested call returns nothing, so a fault inside it shows only in this flag.
        if (failed_) return;
        at_ = lex::skip_space(at_, end_);
        if (at_ != end_ && *at_ == closing) {
          ++at_;
          return;
        }
        if (at_ == end_ || *at_ != ',') {
          fault();
          return;
        }
        ++at_;
        first = false;
      }
    }
    case '"':
      if (!lex::read_string<false>(at_, end_, unused)) fault();
      return;
    case 't':
      if (!lex::read_word(at_, end_, "true")) fault();
      return;
    case 'f':
      if (!lex::read_word(at_, end_, "false")) fault();
      return;
    case 'n':
      if (!lex::read_word(at_, end_, "null")) fault();
      return;
    default:
      if (!lex::read_integer(at_, end_, magnitude, negative)) fault();
      return;
  }
}

}  // namespace vy::json
