#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fn_view.h"
#include "ui/platform/qt/qt_text_system.h"

using namespace vy::ui;
using vy::ui::qt::QtTextSystem;

namespace {

struct Shape {
  std::string text = "Shaped once";
  float px = 14;
  Font font;
  Rgba color = black();
};

std::shared_ptr<ShapedLine> shape(QtTextSystem& ts, const Shape& s) {
  TextRun run;
  run.len = s.text.size();
  run.font = s.font;
  run.color = s.color;
  return ts.shape_line(s.text, s.px, {run});
}

// What a line looks like, to compare a cached line with a freshly shaped one.
struct Look {
  std::string text;
  float width, ascent, font_size;
  friend bool operator==(const Look&, const Look&) = default;
};
Look look(const ShapedLine& l) {
  return {l.text(), l.width(), l.ascent(), l.font_size()};
}

Look fresh_look(const Shape& s) {
  QtTextSystem alone;
  return look(*shape(alone, s));
}

}  // namespace

// Every input that changes the glyphs gets its own line; asking again in any order gives each
// input's own line back.
TEST(TextCacheTest, ALineIsReusedOnlyForTheSameTextFontAndSize) {
  TestApp t;
  Shape base;
  std::vector<Shape> inputs{base};
  inputs.emplace_back(base).text = "Shaped twice";
  inputs.emplace_back(base).px = 20;
  inputs.emplace_back(base).font.weight = 700;
  inputs.emplace_back(base).font.italic = true;
  inputs.emplace_back(base).font.family = "Menlo";
  inputs.emplace_back(base).color = rgb(0xff0000);

  QtTextSystem ts;
  std::vector<std::shared_ptr<ShapedLine>> first;
  for (const Shape& s : inputs) first.push_back(shape(ts, s));
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(first[i], first[j]) << i << " vs " << j;
  }
  EXPECT_NE(look(*first[0]), look(*first[1]));
  EXPECT_LT(first[0]->width(), first[2]->width());
  EXPECT_LT(first[0]->width(), first[3]->width());
  for (std::size_t i = inputs.size(); i-- > 0;) {
    auto again = shape(ts, inputs[i]);
    EXPECT_EQ(again, first[i]) << i;
    EXPECT_EQ(look(*again), fresh_look(inputs[i])) << i;
  }
}

// Over the budget the least recently used lines go; a line asked for again after that is shaped
// anew, as it was.
TEST(TextCacheTest, EvictionKeepsTheBudgetAndTheRecentLines) {
  TestApp t;
  QtTextSystem ts({.lines = {4, 1u << 20}});
  std::vector<Shape> inputs;
  for (int i = 0; i < 10; ++i) inputs.emplace_back().text = "row " + std::to_string(i) + " text";
  std::vector<Look> looks;
  for (const Shape& s : inputs) looks.push_back(look(*shape(ts, s)));
  EXPECT_EQ(ts.cached_lines().size(), 4u);

  auto recent = shape(ts, inputs[9]);
  auto evicted = shape(ts, inputs[0]);
  EXPECT_EQ(look(*evicted), looks[0]);
  EXPECT_EQ(shape(ts, inputs[9]), recent);  // used most recently, kept
  EXPECT_EQ(ts.cached_lines().size(), 4u);

  // A byte budget smaller than one line keeps only the newest.
  QtTextSystem tight({.lines = {100, 1}});
  for (const Shape& s : inputs) shape(tight, s);
  EXPECT_EQ(tight.cached_lines().size(), 1u);
  EXPECT_EQ(look(*shape(tight, inputs[3])), looks[3]);
  EXPECT_EQ(tight.cached_lines().size(), 1u);
}

// The cache against a plain list in use order, through enough inserts, hits, replacements and
// evictions over a small key set that its index fills, collides and closes gaps many times.
TEST(TextCacheTest, TheCacheKeepsExactlyTheMostRecentlyUsedEntries) {
  using vy::ui::qt::BoundedCache;
  constexpr std::size_t kBudget = 37;
  BoundedCache<int> cache({kBudget, 1u << 20});
  std::vector<std::pair<std::string, int>> model;  // most recently used first
  auto touch = [&](const std::string& key, int value) {
    std::erase_if(model, [&](const auto& e) { return e.first == key; });
    model.insert(model.begin(), {key, value});
    if (model.size() > kBudget) model.pop_back();
  };
  unsigned state = 12345;
  auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) % 97; };
  for (int step = 0; step < 4000; ++step) {
    const std::string key = "key " + std::to_string(next());
    if (step % 3 == 0) {
      cache.insert(key, step, 1);
      touch(key, step);
      continue;
    }
    int* hit = cache.find(key);
    auto in_model =
        std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
    ASSERT_EQ(hit != nullptr, in_model != model.end()) << key << " at step " << step;
    if (hit) {
      EXPECT_EQ(*hit, in_model->second);
      touch(key, *hit);
    }
  }
  EXPECT_EQ(cache.size(), model.size());
  for (const auto& [key, value] : model) {
    int* hit = cache.find(key);
    ASSERT_NE(hit, nullptr) << key;
    EXPECT_EQ(*hit, value);
  }
}

// A line shaped uncached looks as the cached one does, and the cache keeps nothing of it.
TEST(TextCacheTest, AnUncachedLineLooksTheSameAndIsNotKept) {
  TestApp t;
  QtTextSystem ts;
  Shape s;
  s.text = std::string(5000, 'm') + " and more";
  TextRun run;
  run.len = s.text.size();
  run.font = s.font;
  run.color = s.color;
  const std::shared_ptr<ShapedLine> uncached = ts.shape_line_uncached(s.text, s.px, {run});
  EXPECT_EQ(ts.cached_lines().size(), 0u);
  EXPECT_EQ(look(*uncached), fresh_look(s));
  EXPECT_NE(ts.shape_line_uncached(s.text, s.px, {run}), uncached);  // shaped anew each time
  EXPECT_EQ(ts.cached_lines().size(), 0u);
}
