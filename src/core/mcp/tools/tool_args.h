#pragma once
// How the tool handlers read their arguments. A member that is missing or null is absent, and so
// is every member when the arguments are not a JSON object; a member of another JSON type than
// the one wanted is a fault that names it ("path must be a string"), so the model is never told
// that an argument it sent is missing. A required argument that is absent is the fault "path is
// required". The reader keeps the first fault in the order the handler reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/mcp/tool_call.h"
#include "core/support/result.h"

namespace vy {

class ToolArgs {
 public:
  explicit ToolArgs(const nlohmann::ordered_json& args) : args_(args) {}
  explicit ToolArgs(nlohmann::ordered_json&&) = delete;  // it keeps a reference

  // A JSON string, exactly as sent.
  std::optional<std::string> string(std::string_view key);
  // A JSON string trimmed of Unicode white space; blank counts as absent.
  std::optional<std::string> trimmed_string(std::string_view key);
  // A non-negative JSON integer; 4.0, "4" and -1 are faults.
  std::optional<std::uint64_t> integer(std::string_view key);
  // An integer with its default when absent, brought into [low, high].
  std::uint64_t bounded_integer(std::string_view key, std::uint64_t fallback, std::uint64_t low,
                                std::uint64_t high);
  std::optional<bool> boolean(std::string_view key);
  // A JSON array whose elements are all strings.
  std::optional<std::vector<std::string>> string_array(std::string_view key);

  // Passes `value` through; when it is absent, the fault "<key> is required".
  template <typename T>
  std::optional<T> required(std::optional<T> value, std::string_view key) {
    if (!value) note(std::string(key) + " is required");
    return value;
  }

  // The first fault, or ok.
  Status status() const;

 private:
  // The member, or nullptr when it is missing or null.
  const nlohmann::ordered_json* find(std::string_view key) const;
  void note(std::string fault);
  void wrong_type(std::string_view key, std::string_view wanted);

  const nlohmann::ordered_json& args_;
  std::optional<std::string> fault_;
};

// A successful result with empty stderr.
ToolResult tool_success(std::string_view name, std::string stdout,
                        std::optional<nlohmann::ordered_json> data = std::nullopt);

}  // namespace vy
