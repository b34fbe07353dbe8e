// Every query the parsers compile, and every node kind and field name their walkers compare, must
// exist in the pinned grammars, so that a grammar upgrade that renames one fails here instead of
// silently finding nothing. Each parser contributes one row.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/parsing/internal/rust_grammar.h"
#include "core/parsing/rust.h"
#include "core/parsing/typescript/internal/grammar.h"
#include "core/treesitter/languages.h"
#include "core/treesitter/ts.h"

namespace {

// The language is kept as a function to call, so building the table loads no grammar. The views
// only borrow their text, so the constants they point at must outlive the vector that contracts()
// returns.
struct GrammarContract {
  const char* name;
  const TSLanguage* (*language)();
  std::vector<std::string_view> queries;
  std::vector<std::string_view> node_kinds;  // named node kinds
  std::vector<std::string_view> fields;
};

// Copies the views, not the characters behind them. It takes arrays of different lengths, which is
// why the array type is a template parameter.
template <class Array>
std::vector<std::string_view> names(const Array& array) {
  return {array.begin(), array.end()};
}

// Appends the arrays in argument order through a fold over the comma operator. A name that occurs
// in two arrays stays in the result twice and is merely looked up twice.
template <class... Arrays>
std::vector<std::string_view> joined(const Arrays&... arrays) {
  std::vector<std::string_view> all;
  (all.insert(all.end(), arrays.begin(), arrays.end()), ...);
  return all;
}

// Each list must hold only names that its own grammar knows, since one foreign name fails the row.
// That is why the JSX kinds are in the "javascript" and "tsx" rows but not in "typescript",
// although "typescript" and "tsx" share one query.
std::vector<GrammarContract> contracts() {
  return {
      {"rust",
       tree_sitter_rust,
       {vy::RUST_SYMBOL_QUERY},
       names(vy::rust_grammar::kNodeKinds),
       names(vy::rust_grammar::kFields)},
      {"javascript",
       tree_sitter_javascript,
       {vy::typescript::grammar::kJavaScriptQuery},
       joined(vy::typescript::grammar::kSharedNodeKinds, vy::typescript::grammar::kJsxNodeKinds,
              vy::typescript::grammar::kOpaqueNodeKinds),
       names(vy::typescript::grammar::kFields)},
      {"typescript",
       tree_sitter_typescript,
       {vy::typescript::grammar::kTypeScriptQuery},
       joined(vy::typescript::grammar::kSharedNodeKinds,
              vy::typescript::grammar::kTypeScriptNodeKinds,
              vy::typescript::grammar::kOpaqueNodeKinds),
       joined(vy::typescript::grammar::kFields, vy::typescript::grammar::kTypeScriptFields)},
      {"tsx",
       tree_sitter_tsx,
       {vy::typescript::grammar::kTypeScriptQuery},
       joined(vy::typescript::grammar::kSharedNodeKinds,
              vy::typescript::grammar::kTypeScriptNodeKinds, vy::typescript::grammar::kJsxNodeKinds,
              vy::typescript::grammar::kOpaqueNodeKinds),
       joined(vy::typescript::grammar::kFields, vy::typescript::grammar::kTypeScriptFields)},
      // The HTML and CSS parsers only need their grammar to load and parse.
      {"html", tree_sitter_html, {}, {"document", "element"}, {}},
      {"css", tree_sitter_css, {}, {"stylesheet", "rule_set"}, {}},
  };
}

// A grammar that does not load ends the whole test, because the later lookups need it; a bad
// query, kind or field only records a failure, so one run reports them all. The trace adds the
// row's name to each message.
TEST(GrammarContractTest, QueriesCompileAndNamesExist) {
  for (const GrammarContract& contract : contracts()) {
    SCOPED_TRACE(contract.name);
    const TSLanguage* language = contract.language();
    vy::ts::Parser parser;
    ASSERT_TRUE(parser.set_language(language));
    for (std::string_view query : contract.queries) {
      auto compiled = vy::ts::Query::compile(language, query);
      EXPECT_TRUE(compiled.has_value()) << (compiled ? "" : compiled.error().message()) << "\n"
                                        << query;
    }
    for (std::string_view kind : contract.node_kinds) {
      // The last argument asks for named nodes only, so a keyword or punctuation token of the same
      // spelling does not count. The lookup answers 0 for an unknown name. The length is passed
      // because a string_view need not end in a null character.
      TSSymbol symbol = ts_language_symbol_for_name(language, kind.data(),
                                                    static_cast<uint32_t>(kind.size()), true);
      EXPECT_NE(symbol, 0) << "node kind " << kind;
    }
    for (std::string_view field : contract.fields) {
      // Field ids start at 1, so 0 can only mean that the grammar has no such field.
      TSFieldId id = ts_language_field_id_for_name(language, field.data(),
                                                   static_cast<uint32_t>(field.size()));
      EXPECT_NE(id, 0) << "field " << field;
    }
  }
}

// The size counts every character, the leading newline included, so adding or removing even one
// space in the query means updating 258 here.
TEST(GrammarContractTest, RustSymbolQueryIsTheDocumentedText) {
  EXPECT_EQ(vy::RUST_SYMBOL_QUERY.size(), 258u);
  EXPECT_TRUE(vy::RUST_SYMBOL_QUERY.starts_with("\n(use_declaration) @use\n"));
}

}  // namespace
