/*
 * Fixes which tools the model is offered, in which order and with which schemas. The flags decide
 * what build_tool_catalogue lists; the registry made from the same flags serves lookups by name,
 * the OpenAI request specs and the catalogue JSON. The catalogue keeps its own family order, while
 * both outputs of the registry are sorted by name. Much is compared as exact text, so a change of
 * wording, key order or number form fails here and must be made in the expectations or the golden
 * file too.
 */
#include "core/mcp/tool_catalogue.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/mcp/tool_specs.h"
#include "core/support/json.h"
#include "support/test_dirs.h"

namespace vy {
namespace {

using nlohmann::ordered_json;

// Keeps the order of the definitions, since the tests that use it check positions.
std::vector<std::string> names_of(const std::vector<ToolDefinition>& definitions) {
  std::vector<std::string> names;
  for (const auto& definition : definitions) names.push_back(definition.name);
  return names;
}

// Reads in binary mode so that line ends are not translated and the comparison stays exact. The
// path starts at the source directory, so the working directory does not matter. A file that
// cannot be opened gives an empty string, which then fails the comparison.
std::string read_golden(const std::string& name) {
  std::ifstream in(std::string(VY_SOURCE_DIR) + "/tests/core/mcp/golden/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The flags are given by position. As the table below shows, the first adds run_tests and
// check_syntax, the second write_file, and the third the two LSP tools that edit.
const ToolCatalogueFlags kAllFlags{true, true, true};
const ToolCatalogueFlags kAssistantFlags{false, true, false};

// With no flag there are 21 tools; the flags add 2, 1 and 2, which makes 26 with all of them. Each
// group has its own place: the run tools come first and push get_file_tree from 1 to 3, write_file
// goes between complete_task and git_status, and the LSP edits close the list.
TEST(BuildToolCatalogue, FlagTable) {
  const struct {
    ToolCatalogueFlags flags;
    std::size_t size;
    // Only the positions that show where a group was put in are listed; the whole order is checked
    // once, at the end of the test.
    std::vector<std::pair<std::size_t, std::string>> at;  // 1-based positions
  } cases[] = {
      {{false, false, false},
       21,
       {{1, "get_file_tree"}, {18, "complete_task"}, {19, "git_status"}, {21, "git_commit"}}},
      {{false, true, false},
       22,
       {{1, "get_file_tree"}, {19, "write_file"}, {20, "git_status"}, {22, "git_commit"}}},
      {{true, false, false},
       23,
       {{1, "run_tests"},
        {2, "check_syntax"},
        {3, "get_file_tree"},
        {20, "complete_task"},
        {21, "git_status"},
        {22, "git_diff"},
        {23, "git_commit"}}},
      {{false, false, true},
       23,
       {{1, "get_file_tree"},
        {21, "git_commit"},
        {22, "lsp_rename_symbol"},
        {23, "lsp_apply_code_action"}}},
      {kAllFlags,
       26,
       {{1, "run_tests"},
        {2, "check_syntax"},
        {3, "get_file_tree"},
        {6, "semantic_search"},
        {9, "describe_file_relations"},
        {10, "get_workspace_tasks"},
        {11, "run_workspace_task"},
        {12, "get_live_diagnostics"},
        {16, "lsp_list_code_actions"},
        {17, "start_task"},
        {20, "complete_task"},
        {21, "write_file"},
        {22, "git_status"},
        {23, "git_diff"},
        {24, "git_commit"},
        {25, "lsp_rename_symbol"},
        {26, "lsp_apply_code_action"}}},
  };
  for (const auto& c : cases) {
    const auto names = names_of(build_tool_catalogue(c.flags));
    // Must end the test on a wrong size, because the positions below index the vector without a
    // check.
    ASSERT_EQ(names.size(), c.size) << c.size;
    // Positions count from 1, so position 21 reads names[20].
    for (const auto& [position, name] : c.at) EXPECT_EQ(names[position - 1], name) << position;
  }
  // Sizes alone would not notice one tool swapped for another, so the absence of each gated name
  // is checked by itself.
  const auto none = names_of(build_tool_catalogue({}));
  for (const char* gated :
       {"run_tests", "check_syntax", "write_file", "lsp_rename_symbol", "lsp_apply_code_action"})
    EXPECT_EQ(std::ranges::count(none, gated), 0) << gated;

  EXPECT_EQ(names_of(build_tool_catalogue(kAllFlags)),
            (std::vector<std::string>{"run_tests",
                                      "check_syntax",
                                      "get_file_tree",
                                      "read_file_excerpt",
                                      "search_in_files",
                                      "semantic_search",
                                      "list_file_symbols",
                                      "inspect_graph_node",
                                      "describe_file_relations",
                                      "get_workspace_tasks",
                                      "run_workspace_task",
                                      "get_live_diagnostics",
                                      "lsp_hover",
                                      "lsp_definition",
                                      "lsp_references",
                                      "lsp_list_code_actions",
                                      "start_task",
                                      "read_task_journal",
                                      "write_task_checkpoint",
                                      "complete_task",
                                      "write_file",
                                      "git_status",
                                      "git_diff",
                                      "git_commit",
                                      "lsp_rename_symbol",
                                      "lsp_apply_code_action"}));
}

// Callers may change the definitions they get, so two builds must not share any schema.
TEST(BuildToolCatalogue, BuiltAnewEachTime) {
  auto first = build_tool_catalogue(kAllFlags);
  const auto second = build_tool_catalogue(kAllFlags);
  EXPECT_EQ(first, second);
  // Empties the properties of run_tests, the first entry, in one copy only. If the schema were
  // shared, second would change with it and the next check would fail; the last check shows that
  // later builds are not affected either.
  first[0].input_schema["properties"].clear();
  EXPECT_NE(first, second);
  EXPECT_EQ(second, build_tool_catalogue(kAllFlags));
}

TEST(BuildToolRegistry, AssistantRegistryAndLookup) {
  const ToolRegistry registry = build_tool_registry(kAssistantFlags);
  // The 21 tools without a flag and write_file.
  EXPECT_EQ(registry.size(), 22u);
  // A lookup that finds nothing gives nullptr, so this has to hold before the next line reads the
  // name.
  ASSERT_NE(lookup_tool_definition(registry, "write_file"), nullptr);
  EXPECT_EQ(lookup_tool_definition(registry, "write_file")->name, "write_file");
  // Besides the tools whose flags are off, two spellings are tried: names match exactly, with no
  // folding of case and no trimming of a trailing blank.
  for (const char* absent : {"run_tests", "check_syntax", "lsp_rename_symbol",
                             "lsp_apply_code_action", "Write_File", "write_file "})
    EXPECT_EQ(lookup_tool_definition(registry, absent), nullptr) << absent;
  EXPECT_EQ(build_tool_registry(kAllFlags).size(), 26u);
}

// The request lists tools by name and not in catalogue order, so complete_task comes first
// although the catalogue has it near the end.
TEST(OpenAiToolsForRequest, SortedNamesAndParametersEqualToSchemas) {
  const auto assistant = openai_tools_for_request(build_tool_registry(kAssistantFlags));
  std::vector<std::string> names;
  for (const auto& spec : assistant) names.push_back(spec["function"]["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"complete_task",
                                             "describe_file_relations",
                                             "get_file_tree",
                                             "get_live_diagnostics",
                                             "get_workspace_tasks",
                                             "git_commit",
                                             "git_diff",
                                             "git_status",
                                             "inspect_graph_node",
                                             "list_file_symbols",
                                             "lsp_definition",
                                             "lsp_hover",
                                             "lsp_list_code_actions",
                                             "lsp_references",
                                             "read_file_excerpt",
                                             "read_task_journal",
                                             "run_workspace_task",
                                             "search_in_files",
                                             "semantic_search",
                                             "start_task",
                                             "write_file",
                                             "write_task_checkpoint"}));

  // Held in a variable because the lookups further down return pointers that are used while the
  // loop runs.
  const ToolRegistry all = build_tool_registry(kAllFlags);
  const auto specs = openai_tools_for_request(all);
  ASSERT_EQ(specs.size(), 26u);
  std::vector<std::string> sorted;
  for (const auto& spec : specs) sorted.push_back(spec["function"]["name"]);
  // With every flag set, check_syntax moves to the front of the sorted list.
  EXPECT_EQ(std::vector<std::string>(sorted.begin(), sorted.begin() + 3),
            (std::vector<std::string>{"check_syntax", "complete_task", "describe_file_relations"}));
  // Gives the index in the sorted list, from 0. A name that is not there gives the size, 26, and
  // not an error.
  const auto position = [&](const char* name) {
    return std::ranges::find(sorted, name) - sorted.begin();
  };
  // These checks place gated tools among their sorted neighbours: "list" sorts before "lsp"
  // because i comes before s, and run_tests before run_workspace_task because t comes before w.
  EXPECT_EQ(position("lsp_apply_code_action"), position("list_file_symbols") + 1);
  EXPECT_EQ(position("lsp_definition"), position("lsp_apply_code_action") + 1);
  EXPECT_EQ(position("run_tests"), position("read_task_journal") + 1);
  EXPECT_EQ(position("run_workspace_task"), position("run_tests") + 1);

  for (const auto& spec : specs) {
    const std::string name = spec["function"]["name"];
    const ToolDefinition* definition = lookup_tool_definition(all, name);
    // Every name in the request must lead back to a definition, which the text below is built
    // from.
    ASSERT_NE(definition, nullptr) << name;
    const std::string compact = json::dump_compact(spec);
    // Builds the expected spec by hand, which fixes the order of its keys as well as their values.
    // The schema is passed on unchanged under the name parameters, and the description is quoted
    // as JSON so that quotes or line breaks in it are escaped.
    EXPECT_EQ(compact, R"({"type":"function","function":{"name":)" + json::json_quote(name) +
                           R"(,"description":)" + json::json_quote(definition->description) +
                           R"(,"parameters":)" + json::dump_compact(definition->input_schema) +
                           "}}")
        << name;
  }
}

// The golden file covers the full text with all flags. An intended change to a tool's name,
// description or schema has to be made in that file as well.
TEST(ToolCatalogueJson, GoldenWithEveryFlag) {
  EXPECT_EQ(tool_catalogue_json(build_tool_registry(kAllFlags)),
            read_golden("tool_catalogue_all_flags.json"));
  // An empty registry still gives a valid JSON array, not an empty string.
  EXPECT_EQ(tool_catalogue_json({}), "[]");
  EXPECT_TRUE(openai_tool_specs({}).empty());

  // Parsed back into ordered_json, which keeps the keys in the order of the text; a plain json
  // object would sort them and hide a change.
  const auto prompt =
      ordered_json::parse(tool_catalogue_json(build_tool_registry(kAssistantFlags)));
  ASSERT_EQ(prompt.size(), 22u);
  EXPECT_EQ(prompt[0]["name"], "complete_task");
  EXPECT_EQ(prompt[3]["name"], "get_live_diagnostics");
  std::vector<std::string> keys;
  for (const auto& [key, value] : prompt[0].items()) keys.push_back(key);
  // The catalogue text calls the schema input_schema, while the OpenAI specs call the same value
  // parameters.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "input_schema"}));
}

// Schemas the tool families state exactly, and the one description with a non-ASCII character.
TEST(ToolCatalogue, SchemasAsWritten) {
  const ToolRegistry all = build_tool_registry(kAllFlags);
  // Dereferences the lookup without a check, so it may be called only with names that are
  // registered under kAllFlags.
  const auto schema = [&](const char* name) {
    return json::dump_compact(lookup_tool_definition(all, name)->input_schema);
  };
  EXPECT_EQ(
      schema("get_file_tree"),
      R"({"type":"object","additionalProperties":false,"properties":{"max_depth":{"type":"integer","minimum":1,"maximum":16},"max_entries":{"type":"integer","minimum":1,"maximum":20000}}})");
  EXPECT_EQ(schema("read_task_journal"),
            R"({"type":"object","additionalProperties":false,"properties":{}})");
  // Tools without arguments still state an object with empty properties and refuse additional
  // ones, and they all look alike.
  EXPECT_EQ(schema("git_status"), schema("read_task_journal"));
  // cwd_rel may be a string or null and is not required, so a call can leave it out or send null.
  EXPECT_EQ(
      schema("run_tests"),
      R"({"type":"object","additionalProperties":false,"properties":{"program":{"type":"string","description":"Executable name, e.g. cargo"},"args":{"type":"array","items":{"type":"string"},"description":"Args, e.g. [\"test\"]"},"cwd_rel":{"type":["string","null"],"description":"Relative working directory inside workspace root"}},"required":["program","args"]})");

  // The lower bound of 0 lets a call name the first line and the first character by 0.
  const std::string rename = schema("lsp_rename_symbol");
  EXPECT_EQ(rename.size(), 286u);
  EXPECT_EQ(
      rename,
      R"({"type":"object","additionalProperties":false,"properties":{"path":{"type":"string"},"language":{"type":"string"},"line":{"type":"integer","minimum":0},"character":{"type":"integer","minimum":0},"new_name":{"type":"string"}},"required":["path","language","line","character","new_name"]})");
  // Here title, index and action are all optional, so a call may pick its action by any of them;
  // only the position in the file is required.
  const std::string apply = schema("lsp_apply_code_action");
  EXPECT_EQ(apply.size(), 465u);
  EXPECT_EQ(
      apply,
      R"({"type":"object","additionalProperties":false,"properties":{"path":{"type":"string"},"language":{"type":"string"},"line":{"type":"integer","minimum":0},"character":{"type":"integer","minimum":0},"title":{"type":"string"},"index":{"type":"integer","minimum":0},"action":{"type":"object","description":"Optional exact action payload from lsp_list_code_actions[].raw for deterministic apply without re-query drift."}},"required":["path","language","line","character"]})");

  const std::string& journal = lookup_tool_definition(all, "read_task_journal")->description;
  // The size counts bytes, and the warning sign takes three of them in UTF-8. Saving the source
  // text in another encoding would change the count.
  EXPECT_EQ(journal.size(), 214u);
  EXPECT_NE(journal.find("\u26a0 TASK JOURNAL IS ACTIVE"), std::string::npos);

  // Rules for every tool, so that a new one is covered without a test of its own: the schema opens
  // with the same three keys in the same order and refuses unknown arguments.
  for (const auto& definition : build_tool_catalogue(kAllFlags)) {
    const std::string text = json::dump_compact(definition.input_schema);
    EXPECT_TRUE(text.starts_with(R"({"type":"object","additionalProperties":false,"properties":)"))
        << definition.name;
    if (definition.input_schema.contains("required")) {
      // A tool with no required arguments leaves the key out; an empty list is not allowed.
      EXPECT_FALSE(definition.input_schema["required"].empty()) << definition.name;
    }
    for (const auto& [key, property] : definition.input_schema["properties"].items()) {
      for (const char* bound : {"minimum", "maximum"}) {
        if (property.contains(bound)) {
          // Bounds must be stored as integers. A bound written as 1.0 has the same value but would
          // be printed as 1.0 in the schema, and fails here.
          EXPECT_TRUE(property[bound].is_number_integer()) << key;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vy
