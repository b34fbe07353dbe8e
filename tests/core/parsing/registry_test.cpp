/*
 * Pins the answers of the language registry and of the text helpers next to it. The first tests go
 * from a path to a language, from a language to its spec, and through the parse dispatch to a
 * parser's symbols. The rest feed single strings to the helpers for endpoint keys, line spans,
 * identifiers and string literals. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/parsing/internal/common.h"
#include "core/parsing/registry.h"

namespace {

using vy::LanguageId;

TEST(DetectLanguageTest, ByExtensionAndFileName) {
  struct Case {
    const char* path;
    std::optional<LanguageId> expected;
  };
  // Letter case matters for some forms and not for others: "schema.GQL" matches while "src/lib.RS"
  // does not. The file name Schema.Prisma matches in mixed case, but the bare extension in
  // db/models.Prisma does not. For OpenAPI the name may be in mixed case and the extension may
  // not, and "openapi" has to be the whole stem or follow a dot, so myopenapi.yaml is refused.
  const Case cases[] = {
      {"src/lib.rs", LanguageId::Rust},
      {"src/lib.RS", std::nullopt},
      {"proto/api.PROTO", LanguageId::Proto},
      {"schema.GQL", LanguageId::GraphQl},
      {"Types.GraphQL", LanguageId::GraphQl},
      {"a.graphqls", LanguageId::GraphQl},
      {"docs/openapi.yaml", LanguageId::OpenApi},
      {"docs/swagger.json", LanguageId::OpenApi},
      {"api/billing.openapi.yml", LanguageId::OpenApi},
      {"docs/OpenAPI.yaml", LanguageId::OpenApi},
      {"docs/openapi.YAML", std::nullopt},
      {"docs/myopenapi.yaml", std::nullopt},
      {"package.json", std::nullopt},
      {"prisma/Schema.Prisma", LanguageId::Prisma},
      {"db/models.prisma", LanguageId::Prisma},
      {"db/models.Prisma", std::nullopt},
      {"README", std::nullopt},
      {".gitignore", std::nullopt},
      {"Makefile", std::nullopt},
      {"a.", std::nullopt},
      {"a.tsx", LanguageId::Tsx},
      {"a.ts", LanguageId::TypeScript},
      {"a.mts", LanguageId::TypeScript},
      {"a.cts", LanguageId::TypeScript},
      {"a.jsx", LanguageId::JavaScript},
      {"a.mjs", LanguageId::JavaScript},
      {"a.cjs", LanguageId::JavaScript},
      {"a.js", LanguageId::JavaScript},
      {"site/index.htm", LanguageId::Html},
      {"site/index.html", LanguageId::Html},
      {"site/a.css", LanguageId::Css},
      {"app/models.py", LanguageId::Python},
      {"db/schema.sql", LanguageId::Sql},
      {"a.b.rs", LanguageId::Rust},
      {"src/..", std::nullopt},
      {"", std::nullopt},
      {"bad\xff.rs", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vy::detect_language(c.path), c.expected) << c.path;
  }
}

TEST(RegistryTest, EveryLanguageHasItsOwnEntry) {
  const char* names[] = {"rust",   "typescript", "tsx",    "javascript", "html",    "css",
                         "python", "sql",        "prisma", "proto",      "graphql", "openapi"};
  // The counter serves both as the enum value and as the index into names, so names has to follow
  // the order of LanguageId and hold at least kLanguageCount entries, or the read runs past its
  // end.
  for (int i = 0; i < vy::kLanguageCount; ++i) {
    const vy::LanguageSpec& spec = vy::language_spec(static_cast<LanguageId>(i));
    EXPECT_EQ(static_cast<int>(spec.id), i);
    EXPECT_EQ(spec.name, names[i]);
    EXPECT_NE(spec.parse, nullptr);
    EXPECT_NE(spec.resolve_import, nullptr);
    EXPECT_EQ(spec.links_across_files, spec.id != LanguageId::Python) << spec.name;
    EXPECT_EQ(spec.schema, spec.id == LanguageId::Proto || spec.id == LanguageId::GraphQl ||
                               spec.id == LanguageId::OpenApi)
        << spec.name;
    EXPECT_EQ(spec.module_summary, spec.id == LanguageId::TypeScript || spec.id == LanguageId::Tsx)
        << spec.name;
  }
  // Python links only within its own file; the schema languages resolve no imports.
  EXPECT_EQ(vy::language_spec(LanguageId::Sql).resolve_import, &vy::resolve_no_import);
  EXPECT_EQ(vy::language_spec(LanguageId::TypeScript).resolve_import,
            vy::language_spec(LanguageId::Tsx).resolve_import);
}

TEST(RegistryTest, ParseDispatchReturnsTheParsersResultUnchanged) {
  auto parsed = vy::parse_with_language(LanguageId::Rust, "struct User;", "src/a.rs");
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->symbols.size(), 1u);
  EXPECT_EQ(parsed->symbols[0].name, "User");
}

TEST(EndpointKeyTest, Forms) {
  EXPECT_EQ(vy::endpoint_key(vy::NodeKind::api_endpoint("GET", "/users", std::nullopt)),
            "GET /users");
  EXPECT_EQ(vy::endpoint_key(vy::NodeKind::api_endpoint(std::nullopt, "/users", "h")), "/users");
  EXPECT_EQ(vy::endpoint_key(vy::NodeKind::named(vy::NodeKindTag::Function, "f")), "endpoint");
  // Both parts are trimmed but the method keeps its letter case, and a method made of blanks
  // counts as absent.
  EXPECT_EQ(vy::endpoint_key_from_parts(" post ", " /login "), "post /login");
  EXPECT_EQ(vy::endpoint_key_from_parts(std::nullopt, " /login "), "/login");
  EXPECT_EQ(vy::endpoint_key_from_parts("   ", "/login"), "/login");
}

TEST(LineSpanTest, CountsBytesOfUnicodeWhiteSpace) {
  EXPECT_EQ(vy::line_span("    def f():", 7), (vy::GraphSourceSpan{7, 4, 7, 12}));
  EXPECT_EQ(vy::line_span("   ", 3), std::nullopt);
  EXPECT_EQ(vy::line_span("", 3), std::nullopt);
  EXPECT_EQ(vy::line_span("\tx", 2), (vy::GraphSourceSpan{2, 1, 2, 2}));
  // Columns count UTF-8 bytes: U+3000 takes three, so x starts at 3 and ends at 4, and the
  // trailing space and no-break space are left out.
  EXPECT_EQ(vy::line_span("\u3000x \u00a0", 0), (vy::GraphSourceSpan{0, 3, 0, 4}));
}

TEST(IsIdentifierTest, AsciiOnly) {
  EXPECT_TRUE(vy::is_identifier("_a1"));
  EXPECT_TRUE(vy::is_identifier("Z"));
  EXPECT_FALSE(vy::is_identifier("a-b"));
  EXPECT_FALSE(vy::is_identifier("1a"));
  EXPECT_FALSE(vy::is_identifier(""));
  EXPECT_FALSE(vy::is_identifier("caf\u00e9"));
  EXPECT_FALSE(vy::is_identifier("a.b"));
  EXPECT_FALSE(vy::is_identifier("$a"));
}

TEST(FirstStringLiteralTest, Table) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  // In quotes a backslash is dropped and the character after it kept, so \n yields n and not a
  // line break; in backticks the backslash stays and does not escape the closing backtick. A ${ in
  // the first literal gives no result, even when a plain literal follows. An empty literal yields
  // an empty string, which is not the same as nullopt.
  const Case cases[] = {
      {"fetch(\"/api/users\")", "/api/users"},
      {R"('it\'s')", "it's"},
      {R"("a\nb")", "anb"},
      {"`/api/${id}`", std::nullopt},
      {R"(`a\`)", "a\\"},
      {"`/plain`", "/plain"},
      {"call(\"never closed", std::nullopt},
      {"no quotes", std::nullopt},
      {"\"/api/caf\u00e9\"", "/api/caf\u00e9"},
      {"`x${y}` + \"/plain\"", std::nullopt},
      {"\"\"", ""},
      {"\"trailing\\", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vy::first_string_literal(c.text), c.expected) << c.text;
  }
}

}  // namespace
