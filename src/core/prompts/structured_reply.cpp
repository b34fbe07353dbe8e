#include "core/prompts/structured_reply.h"

#include <array>
#include <deque>
#include <unordered_set>
#include <utility>

#include "core/support/json.h"
#include "core/support/json_reader.h"
#include "core/support/unicode.h"

namespace vy {

namespace {

using nlohmann::ordered_json;

constexpr std::array<std::string_view, 3> kOperationNames = {"create", "update", "delete"};
constexpr std::string_view kFence = "```";

std::optional<FileEditOperation> operation_named(std::string_view name) {
  for (std::size_t i = 0; i < kOperationNames.size(); ++i) {
    if (kOperationNames[i] == name) return static_cast<FileEditOperation>(i);
  }
  return std::nullopt;
}

// A trimmed text parsed as one JSON value with only JSON white space after it.
std::optional<ordered_json> parse_whole(std::string_view text) {
  auto value = json::read_value_text<ordered_json>(text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::optional<ordered_json> parse_first_fence(std::string_view text) {
  const std::size_t open = text.find(kFence);
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view body = text.substr(open + kFence.size());
  if (body.size() >= 4 && (body.starts_with("json") || body.starts_with("JSON"))) {
    body.remove_prefix(4);
  }
  while (!body.empty() && (body.front() == '\n' || body.front() == '\r')) body.remove_prefix(1);
  const std::size_t close = body.find(kFence);
  if (close == std::string_view::npos) return std::nullopt;
  return parse_whole(trim_white_space(body.substr(0, close)));
}

// The values a structured reply may be, in the order they are tried: values of the reply by
// address (a reply of megabytes is not copied once per level), and the JSON texts found inside its
// strings, parsed and kept here.
struct PayloadCandidates {
  std::vector<const ordered_json*> values;
  std::deque<ordered_json> parsed;
  std::unordered_set<const ordered_json*> seen;
};

// The candidates within an array's elements or an object's members (the priority names first).
void unwrap_payload_text_inside(const ordered_json& value, PayloadCandidates& candidates,
                                std::size_t depth);

// Appends the candidates found in `value` within `depth` levels, each value once.
void unwrap_payload_text(const ordered_json& value, PayloadCandidates& candidates,
                         std::size_t depth) {
  if (depth == 0) return;
  // A value reached again (a priority member, then among all members) adds nothing new: the
  // first of equal candidates is the one tried.
  if (!candidates.seen.insert(&value).second) return;
  candidates.values.push_back(&value);
  const std::size_t next = depth - 1;
  if (value.is_string()) {
    auto inner = extract_structured_json(value.get_ref<const std::string&>());
    if (!inner) return;
    // Tried right after its string, and then what it holds.
    const ordered_json& kept = candidates.parsed.emplace_back(std::move(*inner));
    candidates.values.push_back(&kept);
    if (next > 0) unwrap_payload_text_inside(kept, candidates, next - 1);
  } else {
    unwrap_payload_text_inside(value, candidates, next);
  }
}

void unwrap_payload_text_inside(const ordered_json& value, PayloadCandidates& candidates,
                                std::size_t depth) {
  static constexpr std::array<std::string_view, 10> kPriority = {
      "raw",    "content", "text",    "output_text",       "response",
      "result", "data",    "message", "reasoning_content", "reasoning"};
  if (value.is_array()) {
    for (const ordered_json& element : value) unwrap_payload_text(element, candidates, depth);
  } else if (value.is_object()) {
    for (std::string_view name : kPriority) {
      if (auto member = value.find(std::string(name)); member != value.end()) {
        unwrap_payload_text(*member, candidates, depth);
      }
    }
    for (const auto& member : value.items()) unwrap_payload_text(member.value(), candidates, depth);
  }
}

template <typename Wire>
Result<ParsedReply<Wire>> parse_reply(std::string_view text, const ordered_json& raw,
                                      Result<Wire> (*read)(const ordered_json&)) {
  PayloadCandidates candidates;
  if (!raw.is_null()) unwrap_payload_text(raw, candidates, 5);
  if (auto extracted = extract_structured_json(text)) {
    candidates.values.push_back(&candidates.parsed.emplace_back(std::move(*extracted)));
  }
  for (const ordered_json* candidate : candidates.values) {
    // A record is read from an object or its array form only: a string or a number never is one,
    // and the refusal would quote the whole value (a reply's text of megabytes) for nothing.
    if (!candidate->is_object() && !candidate->is_array()) continue;
    auto wire = read(*candidate);
    if (!wire) continue;
    // A value parsed here is the reply's own to keep; one of `raw` is copied.
    for (ordered_json& parsed : candidates.parsed) {
      if (&parsed == candidate) return ParsedReply<Wire>{std::move(*wire), std::move(parsed)};
    }
    return ParsedReply<Wire>{std::move(*wire), *candidate};
  }
  return fail(std::string(kInvalidStructuredPayload));
}

template <typename T>
Result<T> read_record(const ordered_json& value) {
  return json::read_value<T>(value);
}

}  // namespace

namespace json {

Status read_json(const Node& node, FileEditOperation& out, const Reader& reader) {
  if (node.kind == Node::Kind::String) {
    if (auto operation = operation_named(node.text)) {
      out = *operation;
      return ok();
    }
    return fail(reader.unknown_variant(node, kOperationNames));
  }
  if (node.kind == Node::Kind::Object && node.members.size() == 1 &&
      node.members.front().value.is_null()) {
    if (auto operation = operation_named(node.members.front().key)) {
      out = *operation;
      return ok();
    }
  }
  return fail(reader.invalid_type(node, "enum FileEditOperation"));
}

Status read_json(const Node& node, FileEdit& out, const Reader& reader) {
  return Record("FileEdit")
      .field("path", out.path)
      .field_or_default("operation", out.operation)
      .field_or_default("contents", out.contents)
      .read(node, reader);
}

Status read_json(const Node& node, EditResponseWire& out, const Reader& reader) {
  return Record("EditResponseWire")
      .field("summary", out.summary)
      .field("edits", out.edits)
      .read(node, reader);
}

Status read_json(const Node& node, PlanResponseWire& out, const Reader& reader) {
  return Record("PlanResponseWire")
      .field("summary", out.summary)
      .field("files", out.files)
      .field("steps", out.steps)
      .field("tests", out.tests)
      .read(node, reader);
}

}  // namespace json

Result<ordered_json> extract_structured_json(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return fail(std::string(kEmptyPayload));
  if (auto whole = parse_whole(trimmed)) return std::move(*whole);
  if (auto fenced = parse_first_fence(trimmed)) return std::move(*fenced);
  for (const auto& [opening, closing] : {std::pair{'{', '}'}, std::pair{'[', ']'}}) {
    if (auto slice = slice_between_delimiters(trimmed, opening, closing)) {
      if (auto value = parse_whole(*slice)) return std::move(*value);
    }
  }
  return fail(std::string(kNoStructuredJson));
}

std::optional<std::string_view> slice_between_delimiters(std::string_view text, char opening,
                                                         char closing) {
  const std::size_t start = text.find(opening);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = text.rfind(closing);
  if (end == std::string_view::npos || end <= start) return std::nullopt;
  return trim_white_space(text.substr(start, end - start + 1));
}

Result<EditReply> parse_edit_response(std::string_view text, const ordered_json& raw) {
  return parse_reply<EditResponseWire>(text, raw, &read_edit_response_wire);
}

Result<PlanReply> parse_plan_response(std::string_view text, const ordered_json& raw) {
  return parse_reply<PlanResponseWire>(text, raw, &read_plan_response_wire);
}

Result<FileEditOperation> deserialize_file_edit_operation(const ordered_json& value) {
  return read_record<FileEditOperation>(value);
}
Result<FileEdit> read_file_edit(const ordered_json& value) {
  return read_record<FileEdit>(value);
}
Result<std::vector<FileEdit>> read_file_edit_list(const ordered_json& value) {
  return read_record<std::vector<FileEdit>>(value);
}
Result<EditResponseWire> read_edit_response_wire(const ordered_json& value) {
  return read_record<EditResponseWire>(value);
}
Result<PlanResponseWire> read_plan_response_wire(const ordered_json& value) {
  return read_record<PlanResponseWire>(value);
}

Status file_context_entry_to_json(const FileContextEntry& entry, std::string& out) {
  ordered_json object = ordered_json::object();
  object["path"] = entry.path;
  object["content"] =
      entry.truncated ? entry.content + std::string(kTruncatedMarker) : entry.content;
  out += json::dump_compact(object);
  return ok();
}

std::string file_context_json(const std::vector<FileContextEntry>& entries) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ',';
    if (!file_context_entry_to_json(entries[i], out)) return "[]";
  }
  out += ']';
  return out;
}

bool prompt_locale_is_russian(std::string_view locale) {
  return locale.size() >= 2 && ascii_lowercase(locale.substr(0, 2)) == "ru";
}

}  // namespace vy
