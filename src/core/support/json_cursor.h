#pragma once
// A one-pass walk over JSON text that builds no value, for hot paths that read a few members of
// a payload (a stream's event) and skip the rest. It takes the shapes read_common_json_shapes
// takes (objects, arrays, strings, integers of up to 18 digits, literals, nesting up to 64
// levels); at any other text, and at every fault, it stops and `finish` says false, so the
// caller reads that text with the full parser. Text `finish` accepts is always valid JSON, with
// the strings as nlohmann decodes them.
//
// Objects: `enter_object`, then `while (next_key(key))` read or skip each member's value. Arrays:
// `enter_array`, then `while (next_item())` read or skip each item.

#include <cstdint>
#include <string>
#include <string_view>

namespace vy::json {

class Cursor {
 public:
  explicit Cursor(std::string_view text);

  enum class Next : std::uint8_t { Object, Array, String, Integer, Other };
  // What the next value begins with (white space skipped); Other for a literal or no value.
  Next peek();

  // Past '{' or '['; false (a fault) when the next value is not one.
  bool enter_object();
  bool enter_array();
  // The next member's key, decoded; false once the object closed (or at a fault). The view
  // holds until the next call.
  bool next_key(std::string_view& key);
  // True when another item follows; false once the array closed (or at a fault).
  bool next_item();

  // The next value when it is of that kind; false (a fault) otherwise.
  bool read_string(std::string& out);  // appends the decoded text
  bool read_integer(std::uint64_t& magnitude, bool& negative);
  // Checks and passes the next value, whatever it is.
  void skip();

  // Whether the walk met no fault and the text holds nothing more than white space. A caller
  // that walked every value it entered calls this once at the end.
  bool finish();
  bool failed() const { return failed_; }
  // Stops the walk as a fault: for text a caller declines to read (a repeated key).
  void give_up();

 private:
  bool fault();
  bool expect_value();
  bool enter(char opening);
  void skip_value(int depth);

  const char* at_;
  const char* end_;
  std::string key_;
  int depth_ = 0;
  // After a value, the next member or item needs a comma first.
  bool after_value_ = false;
  bool failed_ = false;
};

}  // namespace vy::json
