#pragma once
// The structured answers of Plan and Edit requests and of the cycle's repair requests, and how
// they are found: in the provider's raw answer (down to five levels, JSON texts inside strings
// included) first, then in the reply text (whole, in the first fenced block, between the outermost
// braces or brackets). Records are read leniently (unknown members skipped, the array forms
// accepted), but every present field must have its exact type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/fs_context/context_files.h"
#include "core/support/result.h"

namespace vy {

enum class FileEditOperation : std::uint8_t { Create = 0, Update = 1, Delete = 2 };

struct FileEdit {
  std::string path;  // as the model wrote it; the callers check it
  FileEditOperation operation = FileEditOperation::Update;
  std::string contents;

  friend bool operator==(const FileEdit&, const FileEdit&) = default;
};

struct EditResponseWire {
  std::string summary;
  std::vector<FileEdit> edits;

  friend bool operator==(const EditResponseWire&, const EditResponseWire&) = default;
};

struct PlanResponseWire {
  std::string summary;
  std::vector<std::string> files;
  std::vector<std::string> steps;
  std::vector<std::string> tests;

  friend bool operator==(const PlanResponseWire&, const PlanResponseWire&) = default;
};

// A record together with a copy of the candidate value it was read from.
template <typename Wire>
struct ParsedReply {
  Wire wire;
  nlohmann::ordered_json value;

  friend bool operator==(const ParsedReply&, const ParsedReply&) = default;
};
using EditReply = ParsedReply<EditResponseWire>;
using PlanReply = ParsedReply<PlanResponseWire>;

inline constexpr std::string_view kEmptyPayload = "assistant returned empty payload";
inline constexpr std::string_view kNoStructuredJson =
    "failed to extract structured JSON from assistant response";
inline constexpr std::string_view kInvalidStructuredPayload =
    "assistant returned invalid structured payload";
// Closes a file's text in the model's context when it was cut.
inline constexpr std::string_view kTruncatedMarker = "\u2026[truncated]";

// One JSON value of any kind dug out of a reply text.
Result<nlohmann::ordered_json> extract_structured_json(std::string_view text);
// From the first `opening` through the last `closing` after it, trimmed; none otherwise.
std::optional<std::string_view> slice_between_delimiters(std::string_view text, char opening,
                                                         char closing);
// `raw` is the provider's whole answer (null when there is none).
Result<EditReply> parse_edit_response(std::string_view text, const nlohmann::ordered_json& raw);
Result<PlanReply> parse_plan_response(std::string_view text, const nlohmann::ordered_json& raw);

Result<FileEditOperation> deserialize_file_edit_operation(const nlohmann::ordered_json& value);
Result<FileEdit> read_file_edit(const nlohmann::ordered_json& value);
Result<std::vector<FileEdit>> read_file_edit_list(const nlohmann::ordered_json& value);
Result<EditResponseWire> read_edit_response_wire(const nlohmann::ordered_json& value);
Result<PlanResponseWire> read_plan_response_wire(const nlohmann::ordered_json& value);

// {"path":…,"content":…}, compact; a cut text ends with kTruncatedMarker.
Status file_context_entry_to_json(const FileContextEntry& entry, std::string& out);
// "[" entries "," … "]"; "[]" should writing fail.
std::string file_context_json(const std::vector<FileContextEntry>& entries);

// The prompts' language: Russian when the locale, ASCII lower-cased, is at least two bytes long
// and begins with "ru".
bool prompt_locale_is_russian(std::string_view locale);

}  // namespace vy
