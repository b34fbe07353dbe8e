#pragma once
// The protocol records the client reads, with the protocol's member names: only those the features
// use. Readers follow the strict record reader's rules (unknown members skipped, a repeated known
// member or a wrong type fails, a missing or null optional member is absent).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/lsp/jsonrpc.h"
#include "core/support/json_reader.h"
#include "core/support/result.h"

namespace vy::lsp {

struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
  Position start;
  Position end;
  friend bool operator==(const Range&, const Range&) = default;
};

struct TextEdit {
  Range range;
  std::string new_text;
  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

struct Location {
  std::string uri;
  Range range;
};

struct LocationLink {
  std::string target_uri;
  Range target_range;
};

// A diagnostic as published: the members the problems list uses, and the whole value as sent.
struct Diagnostic {
  Range range;
  std::optional<std::int32_t> severity;
  // A number (written in decimal) or a string.
  std::optional<std::variant<std::int32_t, std::string>> code;
  std::string message;
  Json value;
};

struct PublishDiagnosticsParams {
  std::string uri;
  std::vector<Diagnostic> diagnostics;
  std::optional<std::int32_t> version;
};

struct LogMessageParams {
  std::int32_t type = 0;
  std::string message;
};

struct TextDocumentEdit {
  std::string uri;
  std::optional<std::int32_t> version;  // null is allowed and ignored
  std::vector<TextEdit> edits;
};

// A workspace edit: "changes" in body order and the text-document edits of "documentChanges"
// (resource operations are read and skipped; the client announces no support for them).
struct WorkspaceEdit {
  std::optional<std::vector<std::pair<std::string, std::vector<TextEdit>>>> changes;
  std::optional<std::vector<TextDocumentEdit>> document_changes;
};

struct ApplyWorkspaceEditParams {
  std::optional<std::string> label;
  WorkspaceEdit edit;
};

struct Command {
  std::string title;
  std::string command;
  std::optional<Json> arguments;  // an array
};

// Strict readers, found by argument-dependent lookup from the record reader's templates.
Status read_json(const json::Node& node, Position& out, const json::Reader& reader);
Status read_json(const json::Node& node, Range& out, const json::Reader& reader);
Status read_json(const json::Node& node, TextEdit& out, const json::Reader& reader);
Status read_json(const json::Node& node, Location& out, const json::Reader& reader);
Status read_json(const json::Node& node, LocationLink& out, const json::Reader& reader);
Status read_json(const json::Node& node, Diagnostic& out, const json::Reader& reader);
Status read_json(const json::Node& node, PublishDiagnosticsParams& out, const json::Reader& reader);
Status read_json(const json::Node& node, LogMessageParams& out, const json::Reader& reader);
Status read_json(const json::Node& node, TextDocumentEdit& out, const json::Reader& reader);
Status read_json(const json::Node& node, WorkspaceEdit& out, const json::Reader& reader);
Status read_json(const json::Node& node, ApplyWorkspaceEditParams& out, const json::Reader& reader);
Status read_json(const json::Node& node, Command& out, const json::Reader& reader);

// Value-mode reads of a JSON value (fault texts without positions).
Result<PublishDiagnosticsParams> read_publish_diagnostics(const Json& value);
Result<LogMessageParams> read_log_message(const Json& value);
Result<WorkspaceEdit> read_workspace_edit(const Json& value);
Result<ApplyWorkspaceEditParams> read_apply_workspace_edit_params(const Json& value);
Result<Diagnostic> read_diagnostic(const Json& value);

// A hover's text: a plain marked string unchanged; one with a language fenced as
// "```lang\nvalue\n```"; an array of them joined with "\n\n"; markup content as its value. Null is
// nullopt; any other shape fails.
Result<std::optional<std::string>> read_hover_text(const Json& value);

// The places of a definition reply (null, a Location, an array of Location, an array of
// LocationLink): each place's URI and the start of its range (targetRange for a link).
Result<std::vector<std::pair<std::string, Position>>> read_definition_places(const Json& value);
// The places of a references reply (null or an array of Location), in order.
Result<std::vector<std::pair<std::string, Position>>> read_reference_places(const Json& value);

// One element of a code-action reply: a bare Command when it reads as one, else a CodeAction.
struct CodeActionElement {
  bool is_command = false;
  std::string title;
  std::optional<std::string> kind;             // a CodeAction's own kind
  std::optional<std::string> disabled_reason;  // a CodeAction's disabled.reason
  std::optional<WorkspaceEdit> edit;
  std::optional<Command> command;  // the bare command itself, or a CodeAction's command
  // The element with the CodeAction members that are present, in the order title, kind,
  // diagnostics, edit, command, isPreferred, disabled, data (a Command: title, command, arguments).
  Json value;
};
Result<CodeActionElement> read_code_action_element(const Json& value);
// Null (an empty list) or an array of elements.
Result<std::vector<CodeActionElement>> read_code_action_reply(const Json& value);

Json to_json(const Position& position);
Json to_json(const Range& range);

// How a server wants to be told of document changes (the protocol's TextDocumentSyncKind).
enum class TextDocumentSyncKind : std::uint8_t { None = 0, Full = 1, Incremental = 2 };

// The change kind an initialize result announces in capabilities.textDocumentSync: the number, or
// the "change" member of the options object. Absent, or of any other shape, is None.
TextDocumentSyncKind announced_change_sync(const Json& initialize_result);

}  // namespace vy::lsp
