// Declarations without bodies: "declare" forms, abstract classes and declaration files (.d.ts)
// keep their functions and classes like the plain forms. The fixtures are real declaration files
// (date-fns, zod, @types/node).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/parsing/typescript/parser.h"
#include "core/parsing/typescript/ts_test_helpers.h"
#include "support/test_dirs.h"

namespace vy::typescript {
namespace {

using test::relations_of_kind;
using test::symbol_rows;
using C = SymbolCategory;
using T = NodeKindTag;
using Rows = std::vector<std::tuple<std::string, C, T>>;

// A failed parse is recorded as a non-fatal failure carrying the parser's message, and the caller
// gets an empty ParsedFile, so its own comparisons still run. A test that expects no symbols
// therefore relies on the expectation here to tell a failed parse from a file that has none.
ParsedFile parse(std::string_view text, std::string_view path, bool tsx = false) {
  Result<ParsedFile> parsed = parse_typescript(text, path, tsx);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().message());
  return parsed ? *parsed : ParsedFile{};
}

// The fixture keeps its own name under an invented node_modules path, so its ".d.ts" ending
// reaches the parser, which decides from the path whether bodiless declarations count.
ParsedFile parse_fixture(const std::string& name) {
  std::ifstream in(std::string(VY_SOURCE_DIR) + "/tests/core/parsing/typescript/fixtures/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  // A missing or unreadable file leaves the stream empty instead of throwing, so this check is
  // what names the fixture that could not be loaded.
  EXPECT_FALSE(text.str().empty()) << name;
  return parse(text.str(), "node_modules/pkg/" + name);
}

// Builds the expected edge positionally, from the deriving class to its base or interface, with
// both ends in the Type category. heritage("ValueSetter", "Setter", EdgeKind::Inherits) reads as
// ValueSetter inherits Setter; swapping the first two arguments would reverse the edge.
ParsedRelation heritage(std::string cls, std::string base, EdgeKind kind) {
  return {std::move(cls), C::Type, std::move(base), C::Type, kind};
}

TEST(AmbientDeclarations, DeclareAndAbstractClassesInARealDeclarationFile) {
  const ParsedFile file = parse_fixture("setter.d.ts");
  EXPECT_EQ(file.imports, (std::vector<std::string>{"./types.js"}));
  // Vector equality makes order and count part of the check: a missing, extra or swapped symbol
  // fails, as does a wrong kind tag.
  EXPECT_EQ(symbol_rows(file), (Rows{{"Setter", C::Type, T::Class},
                                     {"ValueSetter", C::Type, T::Class},
                                     {"DateToSystemTimezoneSetter", C::Type, T::Class}}));
  EXPECT_EQ(file.symbols[0].span, (GraphSourceSpan{1, 15, 13, 1}));
  // Heritage comes in walk order: later classes first.
  EXPECT_EQ(file.relations,
            (std::vector<ParsedRelation>{
                heritage("DateToSystemTimezoneSetter", "Setter", EdgeKind::Inherits),
                heritage("ValueSetter", "Setter", EdgeKind::Inherits)}));
}

TEST(AmbientDeclarations, DeclareFunctionsAndConstsInRealDeclarationFiles) {
  EXPECT_EQ(symbol_rows(parse_fixture("add_days.d.ts")),
            (Rows{{"addDays", C::Function, T::Function}}));
  // The anonymous default export has no name to give.
  EXPECT_EQ(symbol_rows(parse_fixture("parsed_type.d.ts")),
            (Rows{{"parsedType", C::Function, T::Function}}));
}

// The declaration files of ES and CommonJS modules read as ".d.ts" files do.
TEST(AmbientDeclarations, ModuleDeclarationFiles) {
  const std::string text = "export function addDays(date: Date, amount: number): Date;\n";
  for (const char* path : {"lib/add_days.d.ts", "lib/add_days.d.mts", "lib/add_days.d.cts"}) {
    EXPECT_EQ(symbol_rows(parse(text, path)), (Rows{{"addDays", C::Function, T::Function}}))
        << path;
  }
  // The same bodiless signature yields nothing in a plain ".mts" file, where it is only an
  // overload. This shows that the loop above passes because of the ".d." part of the name and not
  // because of the text.
  EXPECT_EQ(symbol_rows(parse(text, "lib/add_days.mts")), Rows{});
}

TEST(AmbientDeclarations, FunctionsOfADeclaredModule) {
  const ParsedFile file = parse_fixture("readline_module.d.ts");
  EXPECT_EQ(file.imports, (std::vector<std::string>{"node:events", "node:readline/promises"}));
  // Interfaces and functions come out in one list under their bare names; no module name is put in
  // front of them.
  EXPECT_EQ(symbol_rows(file), (Rows{{"Key", C::Type, T::Interface},
                                     {"CursorPos", C::Type, T::Interface},
                                     {"emitKeypressEvents", C::Function, T::Function},
                                     {"clearLine", C::Function, T::Function},
                                     {"clearScreenDown", C::Function, T::Function},
                                     {"cursorTo", C::Function, T::Function},
                                     {"moveCursor", C::Function, T::Function}}));
}

TEST(AmbientDeclarations, FormsInOrdinarySourceFiles) {
  struct Row {
    std::string text;
    Rows symbols;
  };
  // An empty symbol list means the text must give no symbol at all. A declared const counts as a
  // function only when its type is a function type, so "f: () => void, n: number" gives f and
  // drops n. The decorated class stays in the Type category but carries the DbModel tag instead of
  // Class.
  const std::vector<Row> rows = {
      {"declare function f(x: number): void;", {{"f", C::Function, T::Function}}},
      {"export declare function f(): void;", {{"f", C::Function, T::Function}}},
      {"declare namespace ns { function g(): void; }", {{"g", C::Function, T::Function}}},
      {"declare class K { m(): void; }", {{"K", C::Type, T::Class}}},
      {"export declare abstract class A {}", {{"A", C::Type, T::Class}}},
      {"abstract class A {}", {{"A", C::Type, T::Class}}},
      {"export abstract class A {}", {{"A", C::Type, T::Class}}},
      {"@Entity() abstract class M {}", {{"M", C::Type, T::DbModel}}},
      {"declare const f: (x: number) => string;", {{"f", C::Function, T::Function}}},
      {"export declare const f: () => void, n: number;", {{"f", C::Function, T::Function}}},
      {"declare const n: number;", {}},
      // Outside an ambient context a signature is an overload: its implementation is the function.
      {"function f(a: string): void;\nfunction f(a: any) {}", {{"f", C::Function, T::Function}}},
      {"let f: () => void;", {}},
  };
  // Each text goes through both grammars, under a matching file ending, and must give the same
  // rows; the text is printed on failure because the rows share one assertion.
  for (const Row& row : rows) {
    EXPECT_EQ(symbol_rows(parse(row.text, "src/a.ts")), row.symbols) << row.text;
    EXPECT_EQ(symbol_rows(parse(row.text, "src/a.tsx", true)), row.symbols) << row.text;
  }
  // In a declaration file every declaration is ambient.
  EXPECT_EQ(symbol_rows(parse("export function f(): void;\nexport const g: () => void;",
                              "types/index.d.ts")),
            (Rows{{"f", C::Function, T::Function}, {"g", C::Function, T::Function}}));
}

TEST(AmbientDeclarations, AbstractClassesHaveHeritageLikePlainOnes) {
  const ParsedFile file =
      parse("abstract class Base {}\nabstract class A extends Base implements I, J {}", "src/a.ts");
  EXPECT_EQ(relations_of_kind(file, EdgeKind::Inherits),
            (std::vector<ParsedRelation>{heritage("A", "Base", EdgeKind::Inherits)}));
  // Interfaces come in the reverse of their written order, so "implements I, J" gives J and then
  // I. The comparison is ordered, so a change in walk order fails here even when both edges are
  // found.
  EXPECT_EQ(relations_of_kind(file, EdgeKind::Implements),
            (std::vector<ParsedRelation>{heritage("A", "J", EdgeKind::Implements),
                                         heritage("A", "I", EdgeKind::Implements)}));
}

}  // namespace
}  // namespace vy::typescript
