// The ranking over the sections' flat indexes gives what scoring every entry, sorting stably and
// cutting gives, for every kind of query and across sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/components/palette/palette_match.h"
#include "app/components/palette/palette_model.h"

namespace vy::app {
namespace {

// Compares the model's ranking with a deliberately simple one. The same files, recent paths and
// commands go once into a PaletteModel and once into sections built directly, which the reference
// scores entry by entry, sorts and cuts. Both sides are reduced to titles, so a difference means a
// wrong entry or a wrong order. Two smaller cases then fix what happens when a full list meets
// later entries, and when an index no longer belongs to its entries.
std::vector<std::string> titles(const std::vector<PaletteItem>& items) {
  std::vector<std::string> out;
  for (const PaletteItem& item : items) out.push_back(item.title);
  return out;
}

// Every match of the sections in order, sorted stably by score then title, cut at 24.
std::vector<std::string> reference(const std::vector<const PaletteSection*>& sections,
                                   std::string_view search) {
  const PaletteNeedle needle = palette_needle(search);
  std::vector<std::pair<std::int32_t, const PaletteEntry*>> scored;
  for (const PaletteSection* section : sections) {
    const auto part = score_palette_items(section->entries, needle, section->tail);
    // Parts are appended in the order the sections are passed. The stable sort keeps that order
    // for entries equal in both score and title, such as a file named like a command.
    scored.insert(scored.end(), part.begin(), part.end());
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second->item.title < b.second->item.title;
  });
  // The cut comes after the sort over all sections. Cutting each section first would be a
  // different procedure from the one the ranking is held to.
  if (scored.size() > kPaletteResultLimit) scored.resize(kPaletteResultLimit);
  std::vector<std::string> out;
  for (const auto& [score, entry] : scored) out.push_back(entry->item.title);
  return out;
}

// Files whose titles tie in score and differ in case, repeat, and mix scripts; not in title order.
std::vector<std::string> mixed_files() {
  std::vector<std::string> out;
  const std::vector<std::string> tops = {"src", "Src", "docs", "документы", "B", "a"};
  // The multipliers scatter the folder numbers, so the input order differs from title order and
  // ties cannot come out right by accident. For example, i = 1 gives "Src/m31/File_1.ts".
  for (int i = 0; i < 600; ++i) {
    const std::string& top = tops[static_cast<std::size_t>((i * 7) % 6)];
    out.push_back(top + "/m" + std::to_string((i * 31) % 50) + "/File_" + std::to_string(i % 13) +
                  (i % 3 == 0 ? ".rs" : ".ts"));
  }
  out.push_back("src/m1/File_1.ts");  // a title seen before
  out.push_back("Close palette");     // a title a command has
  out.push_back("run");
  // With an empty title, only the text shared by all files is left to match.
  out.push_back("");
  return out;
}

TEST(PaletteRanking, TheIndexedScanGivesTheSortedMatches) {
  const std::vector<std::string> files = mixed_files();
  // Neither sorted nor unique: "/a/Run" is there twice, and both copies must be ranked.
  const std::vector<std::string> recent = {"/home/u/src", "/a/Run", "/p/документы", "/a/Run"};
  // The queries cover matches at the start, inside and as scattered letters ("smf1"), none at all
  // ("qqzz"), capitals in Cyrillic, and runs such as "rs open" that begin in a title and end in
  // the text shared by the files.
  const std::vector<std::string> queries = {"",
                                            "s",
                                            "src/m1",
                                            "file_1",
                                            "m4/file",
                                            "smf1",
                                            "qqzz",
                                            "ДОКУМЕНТЫ",
                                            "докф",
                                            "rs",
                                            "rs open",
                                            "open",
                                            "s open wo",
                                            "file",
                                            "e",
                                            "run",
                                            "close palette",
                                            "b/m",
                                            "a",
                                            "zz",
                                            "/m1/",
                                            "ts o",
                                            "сs",
                                            "workspace",
                                            "ile_12.ts",
                                            "dfl",
                                            "src/m1/file_1.ts"};
  // One model answers every query in turn, so a result left over from the query before would show
  // up as a difference.
  PaletteModel model;
  model.set_files(files);
  const PaletteInputs inputs{false, false, false, recent};
  const PaletteSection commands = palette_command_items(false, false, false);
  const PaletteSection recents = palette_recent_items(recent, false);
  const PaletteSection file_entries = palette_file_items(files, false);
  for (const std::string& query : queries) {
    EXPECT_EQ(titles(model.results(query, inputs)),
              reference({&commands, &recents, &file_entries}, query))
        << '"' << query << '"';
    // The added "/" limits the model to files, so the reference gets that section alone.
    EXPECT_EQ(titles(model.results("/" + query, inputs)), reference({&file_entries}, query))
        << "\"/" << query << '"';
  }
}

TEST(PaletteRanking, FilesBetweenTheTitlesOfAFullListFromOtherSections) {
  // The nine commands and fifteen recent entries fill the list before the files are read.
  std::vector<std::string> recent;
  // Gives "/r10" to "/r24", fifteen paths, which together with nine commands makes exactly 24.
  for (int i = 10; i < 25; ++i) recent.push_back("/r" + std::to_string(i));
  // Every score is 0 for the empty query, so titles alone decide. "Ra" and "Sa" have to push
  // entries out of the full list, while "T" and the second "Show settings panel" sort behind the
  // cut.
  const std::vector<std::string> files = {"T", "Sa", "Ra", "Show settings panel"};
  PaletteModel model;
  model.set_files(files);
  const auto got = titles(model.results("", PaletteInputs{false, false, false, recent}));
  // Guards end() - 6 below against a short list.
  ASSERT_EQ(got.size(), kPaletteResultLimit);
  // The fifteen paths come first, then "Close palette", "Create project" and "Open current
  // directory", which makes 18. These six fill places 19 to 24, so both "Show" commands drop out.
  EXPECT_EQ(std::vector<std::string>(got.end() - 6, got.end()),
            (std::vector<std::string>{"Ra", "Reindex workspace", "Restore last project",
                                      "Run diagnostics", "Run primary task", "Sa"}));
}

TEST(PaletteRanking, AnIndexThatDoesNotFitItsEntriesIsNotRead) {
  PaletteSection section = palette_file_items({"b.rs", "a.rs"}, false);
  // Removes "a.rs" from the entries while the index still describes two. Following it would lead
  // to an entry that is gone.
  section.entries.pop_back();
  // The view holds only a pointer to the index, so the section must outlive the ranking call.
  const std::vector<PaletteSectionView> views = {{section.entries, section.tail, &section.index}};
  // The remaining entry is still found, so a mismatched index costs no matches: the entries
  // themselves are scored instead.
  EXPECT_EQ(titles(rank_palette_entries(views, palette_needle("rs"))),
            (std::vector<std::string>{"b.rs"}));
}

}  // namespace
}  // namespace vy::app
