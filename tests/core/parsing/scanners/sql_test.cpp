/*
 * Exercises the SQL reader at three levels: reading one identifier, parsing whole schema scripts,
 * and finding table names in queries embedded in code. For schemas, parse_sql remembers the table
 * of the open CREATE or ALTER statement and attaches each REFERENCES to it until a semicolon or a
 * new statement. Unlike a table symbol, a relation's target need not be declared in the script.
 * The lower-level functions are also called directly for cases about byte offsets, missing names
 * and duplicates.
 */
#include "core/parsing/sql.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/parsing/scanners/scanner_test_support.h"

namespace vy {
namespace {

using namespace scanner_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A missing result fails the test but yields an empty ParsedFile, so later checks can run without
// touching an empty optional.
ParsedFile parse(std::string_view text) {
  auto file = parse_sql(text, std::nullopt);
  EXPECT_TRUE(file.has_value());
  return file.value_or(ParsedFile{});
}

ParsedSymbol model(std::string name, GraphSourceSpan s) {
  return named(std::move(name), SymbolCategory::Type, NodeKindTag::DbModel, s);
}
ParsedRelation ref(std::string source, std::string target) {
  return rel(std::move(source), SymbolCategory::Type, std::move(target), SymbolCategory::Type,
             EdgeKind::References);
}

TEST(SqlIdentifier, Forms) {
  // Of a dotted name the last part is returned, with quotes, backticks or brackets removed.
  // Reading stops at white space, a parenthesis or a semicolon.
  EXPECT_EQ(read_sql_identifier("public.users"), "users");
  EXPECT_EQ(read_sql_identifier("  \"Users\" (id)"), "Users");
  EXPECT_EQ(read_sql_identifier("`orders`;"), "orders");
  EXPECT_EQ(read_sql_identifier("[dbo].[Users]"), "Users");
  EXPECT_EQ(read_sql_identifier("users(id)"), "users");
  EXPECT_EQ(read_sql_identifier("users)),"), "users");
  // Bytes above ASCII belong to the name, so the two-byte é does not end it.
  EXPECT_EQ(read_sql_identifier("caf\xC3\xA9s x"), "caf\xC3\xA9s");
  EXPECT_EQ(read_sql_identifier("   "), std::nullopt);
  // When no name can be read, including empty quotes or nothing after the dot, the result is
  // nullopt rather than an empty string.
  EXPECT_EQ(read_sql_identifier("(id)"), std::nullopt);
  EXPECT_EQ(read_sql_identifier("\"\""), std::nullopt);
  EXPECT_EQ(read_sql_identifier("schema."), std::nullopt);
  // Words longer than any real identifier are not names (keeps long runs of keywords linear).
  EXPECT_EQ(read_sql_identifier(std::string(1000, 'a') + " x"), std::string(1000, 'a'));
  EXPECT_EQ(read_sql_identifier(std::string(2000, 'a')), std::nullopt);
}

TEST(SqlParser, CreateTableForms) {
  // Keyword case, IF NOT EXISTS, a schema prefix, the quoting style and a missing parenthesis must
  // not change the name found.
  for (const char* line :
       {"CREATE TABLE IF NOT EXISTS [dbo].[users] (", "create table if not exists public.users (",
        "Create Table users(", "CREATE TABLE \"users\""}) {
    const ParsedFile file = parse(line);
    // ASSERT stops the test here, because the next check indexes the first symbol.
    ASSERT_EQ(file.symbols.size(), 1u) << line;
    EXPECT_EQ(file.symbols[0].name, "users") << line;
  }
}

TEST(SqlParser, OneLineTableWithReferenceClosesTheStatement) {
  const ParsedFile file = parse(
      "create table orders (id int, user_id int references users(id));\n"
      "  item_id int references items(id),\n");
  EXPECT_THAT(file.symbols, ElementsAre(model("orders", span(0, 0, 63))));
  // The semicolon on the first line closes orders, so the reference to items on the next line has
  // no table to belong to.
  EXPECT_THAT(file.relations, ElementsAre(ref("orders", "users")));
}

TEST(SqlParser, MultiLineStatementCollectsReferencesUntilSemicolon) {
  const ParsedFile file = parse(
      "-- CREATE TABLE old_stuff\n"
      "CREATE TABLE orders ( -- orders\n"
      "  user_id INT REFERENCES users (id),\n"
      "  note TEXT, -- REFERENCES notes\n"
      "  a INT REFERENCES a_table, b INT REFERENCES public.b_table\n"
      ");\n"
      "  c INT REFERENCES nowhere,\n"
      "ALTER TABLE ONLY orders ADD CONSTRAINT fk FOREIGN KEY (user_id) REFERENCES users (id);\n"
      "alter table shipments\n"
      "  add foreign key (order_id) references orders;\n"
      "CREATE TABLE orders (x int);\n"
      "create table users (id int);\n");
  EXPECT_THAT(file.symbols, UnorderedElementsAre(model("orders", span(1, 0, 31)),
                                                 model("users", span(11, 0, 28))));
  // ONLY is skipped when reading the altered table, which gives orders a second relation to users.
  // The reference to nowhere follows a closing semicolon and the one to notes is commented out, so
  // neither appears. Relations are not filtered: shipments and a_table are never created in this
  // script.
  EXPECT_THAT(file.relations, ElementsAre(ref("orders", "users"), ref("orders", "a_table"),
                                          ref("orders", "b_table"), ref("orders", "users"),
                                          ref("shipments", "orders")));
}

// Forms from real schemas (roundcube's and prisma's migrations), each with the relations a SQL
// reader finds: REFERENCES is a keyword only as a whole word.
TEST(SqlParser, ReferencesOnlyAsAWholeWord) {
  struct Row {
    std::string sql;
    std::vector<std::pair<std::string, std::string>> relations;
  };
  // "preferences" contains the keyword but must not match, and letters, underscores or a dollar
  // sign touching it also rule it out. A quote does not, so references"c" counts. In the
  // identities row the keyword stands on its own line and still belongs to the open table.
  const std::vector<Row> rows = {
      {"CREATE TABLE users (\n  user_id integer NOT NULL PRIMARY KEY,\n  preferences text,\n"
       "  language varchar(16)\n);\n",
       {}},
      {"CREATE TABLE \"system_preferences\" (\n  \"id\" TEXT NOT NULL,\n"
       "  CONSTRAINT \"system_preferences_pkey\" PRIMARY KEY (\"id\")\n);\n",
       {}},
      {"ALTER TABLE \"system_preferences\" ADD CONSTRAINT \"system_preferences_tenantId_fkey\" "
       "FOREIGN KEY (\"tenantId\") REFERENCES \"tenant\"(\"id\") ON DELETE RESTRICT ON UPDATE "
       "CASCADE;\n",
       {{"system_preferences", "tenant"}}},
      {"CREATE TABLE identities (\n  identity_id integer NOT NULL PRIMARY KEY,\n"
       "  user_id integer NOT NULL\n    REFERENCES users (user_id) ON DELETE CASCADE ON UPDATE "
       "CASCADE,\n  preferences text\n);\n",
       {{"identities", "users"}}},
      {"create table a (b_id int references b(id), c_id int references\"c\"(id));\n",
       {{"a", "b"}, {"a", "c"}}},
      {"CREATE TABLE t (x_references int, referencesx int, $references int);\n", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sql);
    std::vector<ParsedRelation> expected;
    // Builds the full relations from the short name pairs, so the comparison also covers
    // categories and edge kind.
    for (const auto& [from, to] : row.relations) expected.push_back(ref(from, to));
    EXPECT_EQ(parse(row.sql).relations, expected);
  }
}

TEST(SqlParser, NewStatementLineReplacesAnUnclosedOne) {
  const ParsedFile file =
      parse("CREATE TABLE a (\n  x REFERENCES b\nCREATE TABLE c (\n  y REFERENCES d\n");
  // Without a semicolon a would still be open, so y's reference must move to c as soon as the
  // second CREATE TABLE line is seen.
  EXPECT_THAT(file.relations, ElementsAre(ref("a", "b"), ref("c", "d")));
}

TEST(SqlParser, NonAsciiTextBeforeKeywordsKeepsOffsetsAligned) {
  // Upper-casing only ASCII keeps every byte where it was, so the name after the keyword is read
  // whole. "ß" upper-cases to "SS" in full Unicode, "ǆ" changes byte length too.
  const ParsedFile file = parse(
      "/* stra\xC3\x9F"
      "e \xC7\x86 */ CREATE TABLE stra\xC3\x9F"
      "en (\n"
      "  \xC3\xA9t\xC3\xA9 INT REFERENCES \xC3\xA9tats(id)\n"
      ");\n");
  ASSERT_EQ(file.symbols.size(), 1u);
  // The literal is split before "en" because a hex escape takes every hex digit that follows, and
  // e is one.
  EXPECT_EQ(file.symbols[0].name,
            "stra\xC3\x9F"
            "en");
  EXPECT_THAT(file.relations, ElementsAre(ref("stra\xC3\x9F"
                                              "en",
                                              "\xC3\xA9tats")));
  // Three two-byte letters stand before the keyword; if the search text changed length, the name
  // would be cut at the wrong byte.
  EXPECT_EQ(table_after_keyword("\xC3\x9F\xC3\x9F\xC3\x9F alter table t1", "ALTER TABLE"), "t1");
  EXPECT_THAT(referenced_tables("\xC3\xA9\xC3\xA9 references r1, \xC3\xA9 REFERENCES r2"),
              ElementsAre("r1", "r2"));
  EXPECT_THAT(extract_sql_table_names("SELECT '\xC3\x9F\xC3\x9F' FROM users"),
              ElementsAre("users"));
}

TEST(SqlInCode, TableNamesSortedAndUnique) {
  // The result is in alphabetical order, not query order: users is mentioned first but comes
  // second.
  EXPECT_THAT(extract_sql_table_names("SELECT * FROM users u JOIN orders o ON o.user_id = u.id"),
              ElementsAre("orders", "users"));
  EXPECT_THAT(extract_sql_table_names("DELETE FROM tokens WHERE id = $1"), ElementsAre("tokens"));
  // One statement can give names through several keywords, here INTO and FROM.
  EXPECT_THAT(extract_sql_table_names("INSERT INTO audit_log (a) SELECT a FROM events"),
              ElementsAre("audit_log", "events"));
  EXPECT_THAT(extract_sql_table_names("update \"Accounts\" set x = 1"), ElementsAre("Accounts"));
  EXPECT_THAT(extract_sql_table_names("SELECT 1"), IsEmpty());
  // A keyword with no name after it is skipped.
  EXPECT_THAT(extract_sql_table_names("SELECT * FROM"), IsEmpty());
  // Keywords as whole words only, as in schemas.
  EXPECT_THAT(extract_sql_table_names("SELECT moved_from, joined FROM users"),
              ElementsAre("users"));
}

TEST(SqlParser, AddReferenceRelations) {
  std::vector<ParsedRelation> relations;
  // Two equal targets give two relations: the helper appends one per entry and leaves duplicates
  // in.
  add_reference_relations(relations, "t", {"a", "a"});
  EXPECT_THAT(relations, ElementsAre(ref("t", "a"), ref("t", "a")));
}

}  // namespace
}  // namespace vy
