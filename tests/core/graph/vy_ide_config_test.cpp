/*
 * Checks how architecture rules are read from vy-ide.toml, first as text and then from disk. The
 * table runs parse_vy_ide_config over accepted spellings and faulty input. The fixture tests give
 * load_vy_ide_config a temporary root and look at its two layers of answer: an error, or an
 * optional configuration that is empty when there is no file. Errors name the failed step, with
 * the reason as their cause.
 */
#include "core/graph/vy_ide_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace vy {
namespace {

// A row expects either rules or an error. When error_contains is set, rules is not looked at.
struct ParseCase {
  std::string name;
  std::string toml;
  // Expected rules (name -> from, cannot_depend_on) when the text parses; empty optional: no
  // architecture.
  std::optional<std::map<std::string, ArchitectureRule>> rules;
  std::string error_contains;  // non-empty: the parse must fail with a message containing it
};

// Several spellings must give the same rule. In the array forms the position stands for the field,
// so architecture is [rules] and a rule is [from, cannot_depend_on]. An absent architecture table
// is accepted, but a present one must have rules, even if empty.
TEST(VyIdeConfig, ParseCases) {
  using Rules = std::map<std::string, ArchitectureRule>;
  // The inner braces follow the field order of ArchitectureRule: from, then cannot_depend_on.
  const Rules no_ui_to_db = {{"no_ui_to_db", {{"UiComponent"}, {"DbModel"}}}};
  const std::vector<ParseCase> cases = {
      {"empty file", "", std::nullopt, ""},
      {"other tables only", "[package]\nname = \"x\"\n", std::nullopt, ""},
      {"table header",
       "[architecture.rules.no_ui_to_db]\nfrom = [\"UiComponent\"]\ncannot_depend_on = "
       "[\"DbModel\"]\n",
       no_ui_to_db, ""},
      {"inline table",
       "[architecture.rules]\nno_ui_to_db = { from = [\"UiComponent\"], cannot_depend_on = "
       "[\"DbModel\"] }\n",
       no_ui_to_db, ""},
      {"dotted keys",
       "architecture.rules.no_ui_to_db.from = [\"UiComponent\"]\n"
       "architecture.rules.no_ui_to_db.cannot_depend_on = [\"DbModel\"]\n",
       no_ui_to_db, ""},
      {"array forms", "architecture = [{ no_ui_to_db = [[\"UiComponent\"], [\"DbModel\"]] }]\n",
       no_ui_to_db, ""},
      {"unknown keys ignored",
       "top = 1\n[architecture]\nlevel = \"x\"\n[architecture.rules.no_ui_to_db]\nseverity = "
       "\"high\"\n"
       "from = [\"UiComponent\"]\ncannot_depend_on = [\"DbModel\"]\n",
       no_ui_to_db, ""},
      {"zero rules", "[architecture.rules]\n", Rules{}, ""},
      {"empty from", "[architecture.rules.r]\nfrom = []\ncannot_depend_on = [\"DbModel\"]\n",
       Rules{{"r", {{}, {"DbModel"}}}}, ""},
      {"architecture without rules", "[architecture]\nx = 1\n", std::nullopt,
       "missing field `rules`"},
      {"rule without from", "[architecture.rules.r]\ncannot_depend_on = []\n", std::nullopt,
       "missing field `from`"},
      {"rule without either", "[architecture.rules.r]\nnote = 1\n", std::nullopt,
       "missing field `from`"},
      {"rule without cannot_depend_on", "[architecture.rules.r]\nfrom = []\n", std::nullopt,
       "missing field `cannot_depend_on`"},
      {"architecture not a table", "architecture = 5\n", std::nullopt, "struct ArchitectureConfig"},
      {"rule not a table", "[architecture.rules]\nr = \"x\"\n", std::nullopt,
       "struct ArchitectureRule"},
      {"config array too short", "architecture = []\n", std::nullopt,
       "invalid length 0, expected struct ArchitectureConfig with 1 element"},
      {"rule array too short", "[architecture.rules]\nr = [[\"A\"]]\n", std::nullopt,
       "invalid length 1, expected struct ArchitectureRule with 2 elements"},
      {"from not an array", "[architecture.rules.r]\nfrom = \"Function\"\ncannot_depend_on = []\n",
       std::nullopt, "invalid type: string \"Function\""},
      {"from element not a string", "[architecture.rules.r]\nfrom = [1]\ncannot_depend_on = []\n",
       std::nullopt, "invalid type: integer `1`"},
      {"syntax error", "[architecture\n", std::nullopt, "line 1"},
      {"duplicate key", "a = 1\na = 2\n", std::nullopt, "line 2"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = parse_vy_ide_config(c.toml);
    if (!c.error_contains.empty()) {
      ASSERT_FALSE(config.has_value());
      // Searches the text of the whole error chain, since the reason may sit in a cause below the
      // outermost message.
      EXPECT_NE(config.error().chain_text().find(c.error_contains), std::string::npos)
          << config.error().chain_text();
      continue;
    }
    ASSERT_TRUE(config.has_value()) << config.error().chain_text();
    // No architecture and an architecture with zero rules are different results: the first leaves
    // the optional empty, the second holds an empty map.
    if (!c.rules) {
      EXPECT_FALSE(config->architecture.has_value());
    } else {
      ASSERT_TRUE(config->architecture.has_value());
      EXPECT_EQ(config->architecture->rules, *c.rules);
    }
  }
}

class VyIdeConfigLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vy-config-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // test loads it. Earlier content is replaced.
  void write(const std::string& text) { std::ofstream(root_ / "vy-ide.toml") << text; }
  std::filesystem::path root_;
};

// The outer result succeeds and the inner optional is empty: a workspace without the file is
// normal and not an error.
TEST_F(VyIdeConfigLoad, MissingFileIsNoConfiguration) {
  auto config = load_vy_ide_config(root_);
  ASSERT_TRUE(config.has_value());
  EXPECT_FALSE(config->has_value());
}

TEST_F(VyIdeConfigLoad, ReadsRulesFromTheRoot) {
  write(
      "[architecture.rules.no_ui_to_db]\nfrom = [\"UiComponent\"]\ncannot_depend_on = "
      "[\"DbModel\"]\n");
  auto config = load_vy_ide_config(root_);
  // Both layers must hold a value before the double dereference below.
  ASSERT_TRUE(config.has_value() && config->has_value());
  EXPECT_EQ((*config)->architecture->rules.at("no_ui_to_db").cannot_depend_on,
            std::vector<std::string>{"DbModel"});
}

TEST_F(VyIdeConfigLoad, ErrorsNameTheirStep) {
  auto missing_root = load_vy_ide_config(root_ / "nope");
  ASSERT_FALSE(missing_root.has_value());
  // The path appears as it was passed, because it could not be resolved. The later messages use
  // the canonical root instead.
  EXPECT_EQ(missing_root.error().message(),
            "failed to canonicalize root: " + (root_ / "nope").string());
  EXPECT_NE(missing_root.error().cause(), nullptr);

  // Valid TOML with a field missing, so reading succeeds and the parse step is the one named.
  write("[architecture]\n");
  auto bad = load_vy_ide_config(root_);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "failed to parse vy-ide.toml");
  ASSERT_NE(bad.error().cause(), nullptr);
  EXPECT_EQ(bad.error().cause()->message(), "missing field `rules`");

  // The byte 0xff cannot occur in UTF-8. This counts as a failed read and not as a parse error,
  // although the file could be opened.
  write("x = \"\xff\"\n");
  auto not_utf8 = load_vy_ide_config(root_);
  ASSERT_FALSE(not_utf8.has_value());
  EXPECT_EQ(not_utf8.error().message(),
            "failed to read " + (std::filesystem::canonical(root_) / "vy-ide.toml").string());

  // The file has to go first, since a folder cannot be created under a name already taken by a
  // file.
  std::filesystem::remove(root_ / "vy-ide.toml");
  std::filesystem::create_directory(root_ / "vy-ide.toml");
  auto folder = load_vy_ide_config(root_);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().message(),
            "failed to read " + (std::filesystem::canonical(root_) / "vy-ide.toml").string());
  EXPECT_NE(folder.error().cause(), nullptr);
}

// A rule file that is not a regular file, or one too large to be a rule file, is refused at once
// with its reason: nothing waits on a FIFO's writer or reads a device or 100 MB.
TEST_F(VyIdeConfigLoad, RefusesWhatIsNotABoundedRegularFile) {
  const std::filesystem::path file = root_ / "vy-ide.toml";
  // make puts the object in place when its turn comes, and cause is the exact message expected
  // below the general read error.
  struct Case {
    std::string name;
    std::function<void()> make;
    std::string cause;
  };
  const std::string too_large = "larger than " + std::to_string(kMaxVyIdeConfigBytes) + " bytes";
  const std::vector<Case> cases = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
      {"folder", [&] { std::filesystem::create_directory(file); }, "not a regular file"},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); },
       "not a regular file"},
      {"100 MB file",
       [&] {
         // resize_file needs an existing file, so an empty one is made and then extended without
         // writing 100 MB of text.
         write("");
         std::filesystem::resize_file(file, 100'000'000);
       },
       too_large},
      {"one byte over the limit", [&] { write(std::string(kMaxVyIdeConfigBytes + 1, '#')); },
       too_large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, whether file, FIFO, folder or link. For the link it
    // removes the link itself and not /dev/zero.
    std::filesystem::remove_all(file);
    c.make();
    auto config = load_vy_ide_config(root_);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().message(),
              "failed to read " + (std::filesystem::canonical(root_) / "vy-ide.toml").string());
    ASSERT_NE(config.error().cause(), nullptr);
    EXPECT_EQ(config.error().cause()->message(), c.cause);
  }
  // At the limit it is read.
  std::filesystem::remove_all(file);
  // A run of # is one TOML comment, so the content is valid at either length and size alone
  // decides: the limit passes, one byte more fails.
  write(std::string(kMaxVyIdeConfigBytes, '#'));
  auto config = load_vy_ide_config(root_);
  ASSERT_TRUE(config.has_value()) << config.error().chain_text();
}

}  // namespace
}  // namespace vy
