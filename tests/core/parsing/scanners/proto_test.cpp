/*
 * Runs parse_proto on small .proto texts and compares the endpoints, types and references it
 * returns. Services yield RPC endpoints keyed by package, service and method, while messages and
 * enums yield type symbols. References are kept when their target is declared somewhere in the
 * same text, before or after the use. Much of the coverage concerns where a block or statement
 * ends, since that decides which service or message a line belongs to. Two helpers that read names
 * are also tested directly.
 */
#include "core/parsing/proto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/parsing/scanners/scanner_test_support.h"

namespace vy {
namespace {

using namespace scanner_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// On failure the test is marked failed but goes on with an empty ParsedFile, which makes the
// following comparisons fail readably instead of dereferencing an empty optional.
ParsedFile parse(std::string_view text) {
  auto file = parse_proto(text, std::nullopt);
  EXPECT_TRUE(file.has_value());
  return file.value_or(ParsedFile{});
}

ParsedRelation type_ref(std::string source, std::string target) {
  return rel(std::move(source), SymbolCategory::Type, std::move(target), SymbolCategory::Type,
             EdgeKind::References);
}
// The source is the endpoint's full key, such as "RPC /S/A", not the bare method name.
ParsedRelation rpc_ref(std::string source, std::string target) {
  return rel(std::move(source), SymbolCategory::Endpoint, std::move(target), SymbolCategory::Type,
             EdgeKind::References);
}

TEST(ProtoParser, ServiceMethodsBecomeRpcEndpointsReferencingTheirTypes) {
  const ParsedFile file = parse(
      "syntax = \"proto3\";\n"
      "package shop;\n"
      "import \"google/protobuf/empty.proto\";\n"
      "service Orders {\n"
      "  rpc Create (CreateOrder) returns (Order);\n"
      "  rpc Get(.google.protobuf.Empty) returns (Order);\n"
      "}\n"
      "message CreateOrder {}\n"
      "message Order {\n"
      "  string id = 1;\n"
      "}\n");
  EXPECT_THAT(file.imports, IsEmpty());
  // Symbols follow the order of the text. Each endpoint's span covers its rpc text without
  // indentation, so the Create line of 43 characters gives 2 to 43.
  EXPECT_THAT(
      file.symbols,
      ElementsAre(
          endpoint("RPC", "/shop.Orders/Create", "Create", span(4, 2, 43)),
          endpoint("RPC", "/shop.Orders/Get", "Get", span(5, 2, 50)),
          named("CreateOrder", SymbolCategory::Type, NodeKindTag::Interface, span(7, 0, 22)),
          named("Order", SymbolCategory::Type, NodeKindTag::Interface, span(8, 0, 15))));
  // Request comes before response for each method. Get has one relation because Empty is not
  // declared in this text, and the references to messages further down show that targets are
  // checked after the whole text is read.
  EXPECT_THAT(file.relations, ElementsAre(rpc_ref("RPC /shop.Orders/Create", "CreateOrder"),
                                          rpc_ref("RPC /shop.Orders/Create", "Order"),
                                          rpc_ref("RPC /shop.Orders/Get", "Order")));
}

TEST(ProtoParser, PackageRules) {
  // Without a package the service name follows the slash directly, with no leading dot.
  EXPECT_THAT(names_of(parse("service Orders {\n rpc Create(A) returns (B);\n}").symbols),
              ElementsAre("RPC /Orders/Create"));
  // An empty package statement leaves the earlier name "a" in force. The service is never closed,
  // yet its method is still reported.
  EXPECT_THAT(names_of(parse("package a;\npackage ;\nservice S {\nrpc M(A) returns (B);").symbols),
              ElementsAre("RPC /a.S/M"));
  // Extra spaces and semicolons around the package name are dropped, and neither "S{" nor
  // "returns(B)" needs a space.
  EXPECT_THAT(names_of(parse("package  a.b ;;\nservice S{\nrpc M (A) returns(B) {}").symbols),
              ElementsAre("RPC /a.b.S/M"));
}

TEST(ProtoParser, FieldsReferenceDeclaredTypesWithoutDeduplication) {
  const ParsedFile file = parse(
      "message Order {\n"
      "  string id = 1;\n"
      "  repeated .shop.Item items = 2;\n"
      "  Item first = 3;\n"
      "  Remote remote = 4;\n"
      "  map<string, Item> by_id = 5;\n"
      "  optional Status status = 6;\n"
      "  Item;\n"
      "}\n"
      "message Item {}\n"
      "enum Status {\n"
      "  ACTIVE = 0;\n"
      "}\n");
  EXPECT_THAT(
      file.symbols,
      ElementsAre(named("Order", SymbolCategory::Type, NodeKindTag::Interface, span(0, 0, 15)),
                  named("Item", SymbolCategory::Type, NodeKindTag::Interface, span(9, 0, 15)),
                  named("Status", SymbolCategory::Type, NodeKindTag::Enum, span(10, 0, 13))));
  // The two Item relations come from items, whose .shop. prefix and repeated label are stripped,
  // and from first. The map field, the undeclared Remote and the bare "Item;" add none.
  EXPECT_THAT(file.relations, ElementsAre(type_ref("Order", "Item"), type_ref("Order", "Item"),
                                          type_ref("Order", "Status")));
}

TEST(ProtoParser, ClosingBraceEndsTheCurrentBlock) {
  // An option block's braces are counted, so only the service's own brace ends it; the nested
  // message's brace ends the outer message.
  const ParsedFile file = parse(
      "service S {\n"
      "  rpc A(X) returns (Y) {\n"
      "    option (google.api.http) = {\n"
      "      get: \"/v1/{name=things/*}\" // }\n"
      "    };\n"
      "    /* } */ option deprecated = true;\n"
      "  }\n"
      "  rpc B(X) returns (Y);\n"
      "}\n"
      "rpc C(X) returns (Y);\n"
      "message Outer {\n"
      "  message Inner {\n"
      "    Outer a = 1;\n"
      "  }\n"
      "  Inner inner = 2;\n"
      "}\n"
      "message X {}\nmessage Y {}\n");
  // C is missing because the service has ended by then. The braces inside the path string and the
  // two comments do not count, otherwise B would be lost or C gained.
  EXPECT_THAT(names_of(file.symbols),
              ElementsAre("RPC /S/A", "RPC /S/B", "Outer", "Inner", "X", "Y"));
  // "Inner inner = 2" comes after the brace that ended the message block, so no relation from
  // Outer to Inner appears.
  EXPECT_THAT(file.relations, ElementsAre(rpc_ref("RPC /S/A", "X"), rpc_ref("RPC /S/A", "Y"),
                                          rpc_ref("RPC /S/B", "X"), rpc_ref("RPC /S/B", "Y"),
                                          type_ref("Inner", "Outer")));
}

TEST(ProtoParser, ServiceEndsAtItsOwnBraceWhereverItStands) {
  // The closing brace shares a line with A, so A must be recorded before the service ends, and B
  // on the next line falls outside.
  EXPECT_THAT(
      names_of(parse("service S {\n  rpc A(X) returns (Y); }\nrpc B(X) returns (Y);\n").symbols),
      ElementsAre("RPC /S/A"));
  // The opening brace stands on its own line, and the empty body of A opens and closes without
  // ending the service.
  EXPECT_THAT(names_of(parse("service S\n{\n  rpc A(X) returns (Y) {}\n  rpc B(X) returns (Y);\n}\n"
                             "rpc C(X) returns (Y);\n")
                           .symbols),
              ElementsAre("RPC /S/A", "RPC /S/B"));
}

TEST(ProtoParser, RpcStatementsGoOnOverSeveralLines) {
  const ParsedFile file = parse(
      "service S {\n"
      "  rpc ValidateMessage(ValidateMessageRequest)\n"
      "      returns (ValidateMessageResponse) {\n"
      "  }\n"
      "  rpc Split(\n"
      "      A)\n"
      "      // a comment between\n"
      "      returns (\n"
      "        B);\n"
      "  rpc Broken(A);\n"
      "  returns (B);\n"
      "}\n");
  // A span stops at the end of the statement's first line even when the rpc continues: "  rpc
  // Split(" gives 2 to 12. Broken is absent because its semicolon ends the statement before
  // "returns" is reached.
  EXPECT_THAT(file.symbols,
              ElementsAre(endpoint("RPC", "/S/ValidateMessage", "ValidateMessage", span(1, 2, 45)),
                          endpoint("RPC", "/S/Split", "Split", span(4, 2, 12))));
}

TEST(ProtoParser, DeclarationKeywordNeedsNoSpaceAndMalformedRpcsYieldNothing) {
  // The keyword is matched as a prefix and the name is the next word after it, so "messageBox"
  // leaves "Box".
  EXPECT_THAT(names_of(parse("messageBox Foo {").symbols), ElementsAre("Box"));
  // U+3000, three bytes in UTF-8, separates keyword and name like a space. The literal is split
  // because a hex escape swallows every hex digit after it, and the F of Foo is one.
  EXPECT_THAT(names_of(parse("message\xE3\x80\x80"
                             "Foo{")
                           .symbols),
              ElementsAre("Foo"));
  // Neither a brace nor the end of the text can serve as a name.
  EXPECT_THAT(parse("message {\nenum\n").symbols, IsEmpty());
  // Each line lacks one required part: a request type, a method name, parentheses around the
  // response, the word returns, or a closing parenthesis. The last is well formed but stands
  // outside the service.
  EXPECT_THAT(parse("service S {\n"
                    "  rpc Ping() returns (Pong);\n"
                    "  rpc (A) returns (B);\n"
                    "  rpc M(A) returns B;\n"
                    "  rpc M(A) (B);\n"
                    "  rpc M(A\n"
                    "}\n"
                    "rpc Outside(A) returns (B);\n")
                  .symbols,
              IsEmpty());
}

// Forms protobuf itself ships: editions' visibility words (google/protobuf/*.proto) and a name on
// the line after its keyword (googleads' recommendation.proto), each declared as the keyword alone
// declares it.
TEST(ProtoParser, EditionsVisibilityAndNamesOnTheNextLine) {
  struct Row {
    std::string proto;
    std::vector<ParsedSymbol> symbols;
  };
  const auto message = [](std::string name, GraphSourceSpan at) {
    return named(std::move(name), SymbolCategory::Type, NodeKindTag::Interface, at);
  };
  const auto enumeration = [](std::string name, GraphSourceSpan at) {
    return named(std::move(name), SymbolCategory::Type, NodeKindTag::Enum, at);
  };
  // A span starts at the visibility word if there is one and ends with the line holding the
  // keyword. So "local message CppFileOptions {" gives 0 to 30, while a name on the next line
  // leaves just "message", 0 to 7. The rows without symbols show that the visibility word must
  // stand apart from the keyword and that a brace is not taken as a name. In the last row local
  // and export are ordinary field names.
  const std::vector<Row> rows = {
      {"local message CppFileOptions {\n  bool legacy = 1;\n}\n",
       {message("CppFileOptions", span(0, 0, 30))}},
      {"export enum Kind {\n  KIND_UNSPECIFIED = 0;\n}\n", {enumeration("Kind", span(0, 0, 18))}},
      {"export message Outer {\n  local enum Inner {\n    INNER_UNSPECIFIED = 0;\n  }\n}\n",
       {message("Outer", span(0, 0, 22)), enumeration("Inner", span(1, 2, 20))}},
      {"message\n    RecommendationType {\n  int32 x = 1;\n}\n",
       {message("RecommendationType", span(0, 0, 7))}},
      {"enum\n// the kinds\nKind { A = 0; }\n", {enumeration("Kind", span(0, 0, 4))}},
      {"  local   message Spaced {}\n", {message("Spaced", span(0, 2, 27))}},
      {"localmessage Joined {}\n", {}},
      {"message\n{\n}\nenum\n}\n", {}},
      {"message Local { string local = 1; string export = 2; }\n",
       {message("Local", span(0, 0, 54))}},
  };
  for (const Row& row : rows) {
    // Adds the row's text to any failure, as the loop shares a single expectation.
    SCOPED_TRACE(row.proto);
    EXPECT_EQ(parse(row.proto).symbols, row.symbols);
  }
  // A service with its name on the next line still makes its endpoints.
  EXPECT_THAT(names_of(parse("service\nS {\n  rpc Ping(A) returns (B);\n}\n").symbols),
              ElementsAre("RPC /S/Ping"));
}

TEST(ProtoParser, StreamWordsStayInTypeNames) {
  const ParsedFile file =
      parse("service S {\nrpc Watch(stream Ping) returns (stream Pong);\n}\nmessage Ping {}\n");
  EXPECT_THAT(names_of(file.symbols), ElementsAre("RPC /S/Watch", "Ping"));
  // The type is read as "stream Ping", which differs from the declared "Ping", so the reference is
  // filtered out while the endpoint stays.
  EXPECT_THAT(file.relations, IsEmpty());
}

TEST(ProtoParser, HelperFunctions) {
  // The name is what follows the last dot, with outer white space trimmed; a text of dots alone
  // gives an empty string, not nullopt.
  EXPECT_EQ(proto_type_name(".google.protobuf.Timestamp"), "Timestamp");
  EXPECT_EQ(proto_type_name(" google.protobuf.Timestamp "), "Timestamp");
  EXPECT_EQ(proto_type_name("stream Item"), "stream Item");
  EXPECT_EQ(proto_type_name("..."), "");
  EXPECT_EQ(proto_declaration_name("message Foo{", "message"), "Foo");
  EXPECT_EQ(proto_declaration_name("enum", "enum"), std::nullopt);
  // The text must start with the keyword, so a caller has to strip indentation first.
  EXPECT_EQ(proto_declaration_name(" message Foo", "message"), std::nullopt);
}

TEST(ProtoParser, CrLfReadsLikeLf) {
  const std::string lf =
      "package p;\nservice S {\n  rpc M(A) returns (A);\n}\nmessage A {\n  A self = 1;\n}\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(parse(lf), parse(crlf));
  // Two relations come from M, whose request and response are both A, and one from A's field of
  // its own type. The count rules out two equally empty results.
  EXPECT_EQ(parse(lf).relations.size(), 3u);
}

}  // namespace
}  // namespace vy
