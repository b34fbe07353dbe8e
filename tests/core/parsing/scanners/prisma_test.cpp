/*
 * Feeds short Prisma schemas to parse_prisma and checks the symbols and relations it returns. Each
 * test goes through parse, which unwraps the optional result, and states expected relations with
 * ref. Together the cases fix a line-based reading: a model line opens a block, field lines inside
 * it may refer to models, and a line with a lone closing brace ends it. Targets are matched
 * against the models of the whole text, so a field may name a model declared further down.
 */
#include "core/parsing/prisma.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/parsing/scanners/scanner_test_support.h"

namespace vy {
namespace {

using namespace scanner_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// EXPECT_TRUE records a failure without stopping, so the fallback to an empty ParsedFile keeps the
// caller's later checks from reading an empty optional.
ParsedFile parse(std::string_view text) {
  auto file = parse_prisma(text, std::nullopt);
  EXPECT_TRUE(file.has_value());
  return file.value_or(ParsedFile{});
}

ParsedRelation ref(std::string source, std::string target) {
  return rel(std::move(source), SymbolCategory::Type, std::move(target), SymbolCategory::Type,
             EdgeKind::References);
}

TEST(PrismaParser, ModelsAndReferencesBetweenThem) {
  const ParsedFile file = parse(
      "datasource db {\n"
      "  provider = \"postgresql\"\n"
      "}\n"
      "enum Role {\n"
      "  USER\n"
      "}\n"
      "model User {\n"
      "  id      Int      @id\n"
      "  posts   Post[]\n"
      "  profile Profile?\n"
      "  role    Role\n"
      "  remote  Remote\n"
      "  // author User\n"
      "  @@index([email])\n"
      "}\n"
      "model Post{\n"
      "  author   User @relation(fields: [authorId], references: [id])\n"
      "  authorId Int\n"
      "  editor   User?\n"
      "}\n"
      "  model Profile {\n"
      "  user User[]?\n"
      "}\n");
  EXPECT_THAT(file.imports, IsEmpty());
  EXPECT_THAT(
      file.symbols,
      ElementsAre(named("User", SymbolCategory::Type, NodeKindTag::DbModel, span(6, 0, 12)),
                  named("Post", SymbolCategory::Type, NodeKindTag::DbModel, span(15, 0, 11)),
                  named("Profile", SymbolCategory::Type, NodeKindTag::DbModel, span(20, 2, 17))));
  // Post refers to User twice because author and editor each add a relation. Role is an enum and
  // Remote is declared nowhere, so neither becomes a target.
  EXPECT_THAT(file.relations,
              ElementsAre(ref("User", "Post"), ref("User", "Profile"), ref("Post", "User"),
                          ref("Post", "User"), ref("Profile", "User")));
}

// A schema read from an existing MySQL database (prisma db pull) keeps the tables' lower-case
// names; a field whose type is one of the schema's models is a relation whatever its case, and a
// scalar or an enum is none.
TEST(PrismaParser, LowerCaseModelsAreRelated) {
  const ParsedFile file = parse(
      "enum leads_status {\n"
      "  open\n"
      "}\n"
      "model customer {\n"
      "  id       Int      @id @default(autoincrement())\n"
      "  name     String?  @db.VarChar(255)\n"
      "  leads    leads[]\n"
      "}\n"
      "model leads {\n"
      "  id          Int           @id\n"
      "  customer_id Int\n"
      "  status      leads_status?\n"
      "  customer    customer      @relation(fields: [customer_id], references: [id])\n"
      "  owner       User?\n"
      "  int         int\n"
      "}\n"
      "model User {\n"
      "  id    Int     @id\n"
      "  leads leads[]\n"
      "}\n");
  EXPECT_THAT(names_of(file.symbols), ElementsAre("customer", "leads", "User"));
  // Relations come in field order within each model. The field "int int" adds none, as no model
  // has that name.
  EXPECT_THAT(file.relations, ElementsAre(ref("customer", "leads"), ref("leads", "customer"),
                                          ref("leads", "User"), ref("User", "leads")));
}

TEST(PrismaParser, UnclosedModelKeepsReadingFields) {
  // The brace on the model line does not close it; a later model line is read as a field line.
  const ParsedFile file = parse(
      "model A { }\n"
      "  b B\n"
      "model B {\n"
      "  a A\n");
  EXPECT_THAT(names_of(file.symbols), ElementsAre("A"));
  // Here "model B {" counts as a field of type B, but no model B gets declared, so that relation
  // is dropped and just "a A" remains.
  EXPECT_THAT(file.relations, ElementsAre(ref("A", "A")));
  // The first "model B {" is again a field of A. The brace after it closes A, so the second one
  // declares B and gives the earlier field a valid target.
  const ParsedFile second = parse("model A {\n  self A[]\nmodel B {\n}\nmodel B {\n");
  EXPECT_THAT(names_of(second.symbols), ElementsAre("A", "B"));
  EXPECT_THAT(second.relations, ElementsAre(ref("A", "A"), ref("A", "B")));
}

TEST(PrismaParser, LinesThatAreNotModels) {
  // The keyword must be followed by exactly one space and a name, so two spaces or a bare brace
  // declare nothing.
  EXPECT_THAT(parse("modelName String\nmodel  Post {\nmodel {\n  a A\n}").symbols, IsEmpty());
  EXPECT_THAT(names_of(parse("model Dup {\n}\nmodel Dup {\n}\n").symbols),
              ElementsAre("Dup", "Dup"));
  // A field without a type, or with nothing left once [] or ? is removed, gives no relation. Type
  // names are case-sensitive: "a" does not match model A.
  EXPECT_THAT(parse("model A {\n  a\n  b []\n  c ?\n  d a\n").relations, IsEmpty());
}

TEST(PrismaParser, CrLfReadsLikeLf) {
  const std::string lf = "model A {\n  b B\n}\nmodel B {\n  a A?\n}\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(parse(lf), parse(crlf));
  // Two empty results would also compare equal, so the count proves that both relations were
  // really read.
  EXPECT_EQ(parse(lf).relations.size(), 2u);
}

}  // namespace
}  // namespace vy
