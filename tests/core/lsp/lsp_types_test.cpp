/*
 * Checks how loosely shaped LSP replies are reduced to the client's own types. Each test parses a
 * JSON literal, passes it to one reader function and compares the result, including which shapes
 * count as empty and which as failures. Most readers return a result that can fail, and null
 * generally means "nothing found" where a reply may be null; announced_change_sync instead maps
 * whatever it cannot use to None.
 */
#include "core/lsp/lsp_types.h"

#include <gtest/gtest.h>

namespace vy::lsp {
namespace {

Json parse(std::string_view text) {
  return Json::parse(text);
}

TEST(HoverTextTest, Forms) {
  struct Case {
    const char* contents;
    const char* text;
  };
  // Rows containing "fn f()" need the x delimiter, because the )" inside them would end a plain
  // raw string. A language and value pair gains a code fence, array entries are joined by an empty
  // line, and kind and value objects pass through unchanged. An empty value yields an empty text,
  // not an absent one.
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"x({"language":"rust","value":"fn f()"})x", "```rust\nfn f()\n```"},
      {R"x(["a",{"language":"rust","value":"fn f()"}])x", "a\n\n```rust\nfn f()\n```"},
      {R"({"kind":"markdown","value":"\n```ts\nx\n```"})", "\n```ts\nx\n```"},
      {R"({"kind":"plaintext","value":""})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contents);
    auto text = read_hover_text(parse(std::string(R"({"contents":)") + c.contents + "}"));
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(text->value(), c.text);
  }
  // A null reply is a success without text, unlike contents or a reply of the wrong type, which
  // fail.
  EXPECT_FALSE(read_hover_text(Json(nullptr)).value());
  EXPECT_FALSE(read_hover_text(parse(R"({"contents":5})")));
  EXPECT_FALSE(read_hover_text(parse(R"([1])")));
}

TEST(AnnouncedChangeSyncTest, NumberOrOptionsObject) {
  struct Case {
    const char* result;
    TextDocumentSyncKind kind;
  };
  // The kind may be a bare number or sit under "change" in an options object. A missing "change",
  // a string, the unknown number 7 and a null result all give None, so a caller needs no error
  // path.
  const Case cases[] = {
      {R"({"capabilities":{"textDocumentSync":2}})", TextDocumentSyncKind::Incremental},
      {R"({"capabilities":{"textDocumentSync":1}})", TextDocumentSyncKind::Full},
      {R"({"capabilities":{"textDocumentSync":{"openClose":true,"change":2}}})",
       TextDocumentSyncKind::Incremental},
      {R"({"capabilities":{"textDocumentSync":{"openClose":true}}})", TextDocumentSyncKind::None},
      {R"({"capabilities":{"textDocumentSync":"2"}})", TextDocumentSyncKind::None},
      {R"({"capabilities":{"textDocumentSync":7}})", TextDocumentSyncKind::None},
      {R"({"capabilities":{}})", TextDocumentSyncKind::None},
      {R"(null)", TextDocumentSyncKind::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(announced_change_sync(parse(c.result)), c.kind);
  }
}

TEST(DefinitionPlacesTest, LocationsAndLinks) {
  const char* range = R"({"start":{"line":10,"character":4},"end":{"line":10,"character":5}})";
  const char* other = R"({"start":{"line":12,"character":0},"end":{"line":12,"character":1}})";
  auto one =
      read_definition_places(parse(std::string(R"({"uri":"file:///a.rs","range":)") + range + "}"));
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1U);
  EXPECT_EQ((*one)[0].first, "file:///a.rs");
  EXPECT_EQ((*one)[0].second, (Position{10, 4}));
  auto links =
      read_definition_places(parse(std::string(R"([{"targetUri":"file:///b.rs","targetRange":)") +
                                   range + R"(,"targetSelectionRange":)" + other + "}]"));
  ASSERT_TRUE(links);
  // For a link, the place is the start of targetRange, not of targetSelectionRange.
  EXPECT_EQ((*links)[0].second, (Position{10, 4}));
  EXPECT_TRUE(read_definition_places(parse("[]")).value().empty());
  EXPECT_TRUE(read_definition_places(Json(nullptr)).value().empty());
  EXPECT_FALSE(read_definition_places(parse("5")));
}

TEST(WorkspaceEditTest, ReadsBothFormsAndSkipsResourceOperations) {
  // Both forms are read side by side, neither replacing the other. The "create" entry has no text
  // edits and is skipped, so two documentChanges entries become one. A null version reads as
  // absent, and annotationId is ignored.
  auto edit = read_workspace_edit(parse(R"({
    "changes": {"file:///a": [{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"newText":"x"}]},
    "documentChanges": [
      {"kind":"create","uri":"file:///n"},
      {"textDocument":{"uri":"file:///n","version":null},"edits":[
        {"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"newText":"y","annotationId":"a"}]}
    ]})"));
  ASSERT_TRUE(edit) << edit.error().message();
  ASSERT_EQ(edit->changes->size(), 1U);
  ASSERT_EQ(edit->document_changes->size(), 1U);
  EXPECT_EQ((*edit->document_changes)[0].uri, "file:///n");
  EXPECT_FALSE((*edit->document_changes)[0].version);
  EXPECT_EQ((*edit->document_changes)[0].edits[0].new_text, "y");
  // Only resource operations are skipped; a text edit entry without its uri and edits fails the
  // whole read.
  EXPECT_FALSE(read_workspace_edit(parse(R"({"documentChanges":[{"textDocument":{}}]})")));
}

TEST(CodeActionElementTest, CommandsAndActions) {
  // A string under "command" marks the element as a bare command rather than a code action.
  auto command = read_code_action_element(parse(R"({"title":"Run","command":"do.it"})"));
  ASSERT_TRUE(command);
  EXPECT_TRUE(command->is_command);
  EXPECT_EQ(command->command->command, "do.it");
  EXPECT_FALSE(command->command->arguments);

  // The members are deliberately out of order and include an unknown one, so the dump below shows
  // that value is rebuilt rather than copied from the input.
  auto action = read_code_action_element(parse(
      R"({"data":{"k":1},"unknown":2,"title":"Fix","disabled":{"reason":"no"},"kind":"quickfix"})"));
  ASSERT_TRUE(action) << action.error().message();
  EXPECT_FALSE(action->is_command);
  EXPECT_EQ(action->kind, "quickfix");
  EXPECT_EQ(action->disabled_reason, "no");
  // Resolve sends the members in the record's order, unknown ones left out.
  EXPECT_EQ(action->value.dump(),
            R"({"title":"Fix","kind":"quickfix","disabled":{"reason":"no"},"data":{"k":1}})");
  // The title is required, so an element with only a kind fails, while a null reply is an empty
  // list.
  EXPECT_FALSE(read_code_action_element(parse(R"({"kind":"x"})")));
  EXPECT_TRUE(read_code_action_reply(Json(nullptr)).value().empty());
}

TEST(DiagnosticTest, CodeFormsAndValueKept) {
  auto diagnostic = read_diagnostic(parse(
      R"({"range":{"start":{"line":1,"character":2},"end":{"line":1,"character":3}},"code":-5,"message":"m","source":"s"})"));
  ASSERT_TRUE(diagnostic);
  // The code is held in a variant; a JSON number, negative ones included, lands in its 32-bit
  // integer form.
  EXPECT_EQ(std::get<std::int32_t>(*diagnostic->code), -5);
  // The JSON is kept beside the decoded fields, so members such as "source" remain reachable
  // through value.
  EXPECT_EQ(diagnostic->value["source"], "s");
  EXPECT_FALSE(read_diagnostic(parse(R"({"range":{},"message":"m"})")));
}

}  // namespace
}  // namespace vy::lsp
