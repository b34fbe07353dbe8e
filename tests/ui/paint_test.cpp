/*
 * Checks what views paint by comparing single pixels, the primitives of the scene and the areas a
 * render repaints. Each test builds a view with make_view and opens a TestWindow on it, which
 * draws the first frame. Where a test changes the frame later, the view function reads captured
 * state, so the test sets that state, calls draw() to build the new scene, and then looks at
 * pixels or calls render() to paint it. The repaint tests depend on that order, because
 * last_repainted() and differs_from_full_paint() speak of the latest render. Icons and images come
 * from an in-memory asset source that the fixture installs before each test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fn_view.h"

using namespace vy::ui;
using namespace vy::ui::testing;

namespace {

// The 2-unit stroke is centred on the rectangle's edge at 1, so it covers 0 to 2 of the 10 units.
// Drawn at 40 px that is 0 to 8 px, with an empty middle from 8 to 32. currentColor lets the icon
// follow the text colour.
constexpr const char* kSquareIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
    R"(<rect x="1" y="1" width="8" height="8" fill="none" stroke="currentColor" stroke-width="2"/></svg>)";

// Compares each channel, alpha included, with an inclusive tolerance. The default of 0.02 is about
// 5 steps of 255, enough for rounding in blends.
bool near(const Rgba& a, const Rgba& b, float tol = 0.02f) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
         std::abs(a.a - b.a) <= tol;
}

class PaintTest : public ::testing::Test {
 protected:
  TestApp t;
  // Shared with the app, so a test can still add assets after SetUp() has installed the source.
  std::shared_ptr<MemoryAssetSource> assets = std::make_shared<MemoryAssetSource>();
  void SetUp() override {
    assets->add("icons/square.svg", kSquareIcon);
    t.app().set_asset_source(assets);
  }
};

}  // namespace

TEST_F(PaintTest, SvgIconsTakeTheTextColour) {
  auto v = make_view(t.app(), [](Window&, Context<FnView>&) -> AnyElement {
    return div()
        .size_full()
        .bg(white())
        .flex()
        .text_color(rgb(0xff0000))
        .child(svg("icons/square.svg").size(px(40)))
        .child(svg("icons/square.svg").size(px(40)).text_color(rgb(0x0000ff)))
        .child(div().text_color(rgb(0x00aa00)).child(svg("icons/missing.svg").size(px(40))));
  });
  TestWindow w(t, {200, 60}, v);
  // The three icons start at x = 0, 40 and 80, so x = 6, 46 and 86 are each 6 px into an icon,
  // where the stroke would be.
  EXPECT_TRUE(near(w.pixel(6, 20), rgb(0xff0000))) << w.pixel(6, 20).r;  // the stroke
  EXPECT_TRUE(near(w.pixel(20, 20), white()));                           // no fill
  EXPECT_TRUE(near(w.pixel(46, 20), rgb(0x0000ff)));
  EXPECT_TRUE(near(w.pixel(86, 20), white()));  // a missing asset paints nothing
}

TEST_F(PaintTest, ShadowsBordersRadiiAndOpacity) {
  auto v = make_view(t.app(), [](Window&, Context<FnView>&) -> AnyElement {
    return div()
        .size_full()
        .bg(white())
        .flex()
        .gap(px(40))
        .p(px(30))
        .child(div().id("card").size(px(60)).bg(white()).shadow(
            {BoxShadow{rgba(0x000000ff), {0, 10}, 10, -2}}))
        .child(div()
                   .id("bordered")
                   .size(px(60))
                   .border_b(2)
                   .border_color(rgb(0x0000ff))
                   .bg(rgb(0xffff00)))
        .child(div().id("pill").w(px(80)).h(px(20)).rounded(9999).bg(rgb(0x00ff00)))
        .child(
            div().id("faded").size(px(40)).opacity(0.5).child(div().size_full().bg(rgb(0xff0000))));
  });
  // The children's 240 px and three 40 px gaps make 360 px, exactly the 420 px window less its
  // padding, so no box has to shrink.
  TestWindow w(t, {420, 140}, v);
  auto card = w.find_by_id("card")->bounds;
  // The card spans y = 30 to 90. Its shadow loses 2 px on each side through the spread and moves
  // down by 10, so before the blur it ends at 90 - 2 + 10 = 98. The sample at 94 is inside it; the
  // one at 120 is 22 px past its edge.
  Rgba below = w.pixel(static_cast<int>(card.left() + 30), static_cast<int>(card.bottom() + 4));
  Rgba far = w.pixel(static_cast<int>(card.left() + 30), static_cast<int>(card.bottom() + 30));
  EXPECT_LT(below.r, 0.8f);  // the offset shadow shows under the box
  EXPECT_TRUE(near(far, white()));
  // Negative spread: nothing at the side just outside the box.
  EXPECT_GT(w.pixel(static_cast<int>(card.right() + 2), static_cast<int>(card.top() + 4)).r, 0.9f);

  // Only the bottom has a border, 2 px high: one pixel up from the bottom edge is border, three up
  // is background, and the top row is background as well.
  auto b = w.find_by_id("bordered")->bounds;
  EXPECT_TRUE(near(w.pixel(static_cast<int>(b.left() + 30), static_cast<int>(b.bottom() - 1)),
                   rgb(0x0000ff)));
  EXPECT_TRUE(near(w.pixel(static_cast<int>(b.left() + 30), static_cast<int>(b.bottom() - 3)),
                   rgb(0xffff00)));
  EXPECT_TRUE(
      near(w.pixel(static_cast<int>(b.left() + 30), static_cast<int>(b.top())), rgb(0xffff00)));

  // The radius of 9999 is cut down to half the height, 10 px. A pixel centre 1.5 px in from both
  // edges is about 12 px from the corner's centre, so it stays outside the curve.
  auto pill = w.find_by_id("pill")->bounds;
  EXPECT_TRUE(
      near(w.pixel(static_cast<int>(pill.left() + 1), static_cast<int>(pill.top() + 1)), white()));
  EXPECT_TRUE(near(w.pixel(static_cast<int>(pill.left() + 40), static_cast<int>(pill.top() + 10)),
                   rgb(0x00ff00)));

  // Half red over white is (1, 0.5, 0.5).
  auto f = w.find_by_id("faded")->bounds;
  Rgba faded = w.pixel(static_cast<int>(f.left() + 20), static_cast<int>(f.top() + 20));
  // The subtree fades as one layer: the blue box under the red one does not show through.
  EXPECT_TRUE(near(faded, Rgba{1, 0.5f, 0.5f, 1}, 0.03f))
      << faded.r << " " << faded.g << " " << faded.b;

  auto png = std::filesystem::temp_directory_path() / "vy_ui_paint_test.png";
  // ASSERT ends the test if saving fails; file_size() would throw on a file that does not exist.
  ASSERT_TRUE(w.save_png(png.string()));
  EXPECT_GT(std::filesystem::file_size(png), 100u);
  std::filesystem::remove(png);
}

TEST_F(PaintTest, OverflowHiddenClipsChildren) {
  auto v = make_view(t.app(), [](Window&, Context<FnView>&) -> AnyElement {
    return div().size_full().bg(white()).p(px(10)).child(div().size(px(20)).overflow_hidden().child(
        div().w(px(100)).h(px(20)).flex_shrink_0().bg(rgb(0xff0000))));
  });
  // The clip runs from x = 10 to 30, while the red child, kept from shrinking, would reach 110. A
  // child that could shrink to 20 px would leave x = 50 white even without clipping.
  TestWindow w(t, {200, 60}, v);
  EXPECT_TRUE(near(w.pixel(15, 15), rgb(0xff0000)));
  EXPECT_TRUE(near(w.pixel(50, 15), white()));
}

TEST_F(PaintTest, TextPaintsInItsColourAndHoverColour) {
  auto v = make_view(t.app(), [](Window&, Context<FnView>&) -> AnyElement {
    return div().size_full().bg(white()).child(
        div()
            .id("label")
            .text_size(px(30))
            .font_weight(700)
            .text_color(rgb(0x000000))
            .hover([](HoverStyle& h) { h.text_color = rgb(0xff0000); })
            .child("████"));
  });
  TestWindow w(t, {300, 60}, v);
  // Full block characters fill their cells, so the centre of the label is solid ink, not a gap
  // between strokes, and its pixel shows the text colour itself.
  auto label = w.find_by_text("████");
  ASSERT_TRUE(label);
  auto c = label->center();
  EXPECT_LT(w.pixel(static_cast<int>(c.x), static_cast<int>(c.y)).r, 0.2f);
  w.mouse_move(c);
  // No draw() is called after the move: reading the pixel already gives the hover colour.
  Rgba hovered = w.pixel(static_cast<int>(c.x), static_cast<int>(c.y));
  EXPECT_GT(hovered.r, 0.8f);
  EXPECT_LT(hovered.g, 0.2f);
}

TEST_F(PaintTest, PngImagesScaleToTheirBox) {
  // A 2 × 2 red PNG.
  static const char kPng[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00"
      "\x02\x08\x02"
      "\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44"
      "\x0c\x10\x0a"
      "\x00\x1f\xee\x03\xfd\x8b\x5f\x14\xd4\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
  // The data contains zero bytes, so its length is passed along; a plain C string would end at the
  // first of them. The - 1 leaves out the terminator that the literal adds.
  assets->add("logo.png", std::string(kPng, sizeof kPng - 1));
  auto v = make_view(t.app(), [](Window&, Context<FnView>&) -> AnyElement {
    return div().size_full().bg(white()).p(px(10)).child(img("logo.png").size(px(30)));
  });
  TestWindow w(t, {100, 60}, v);
  // The image box spans 10 to 40. x = 36 is red only if the 2 px image was scaled up, and x = 45
  // is outside the box.
  EXPECT_TRUE(near(w.pixel(25, 25), rgb(0xff0000)));
  EXPECT_TRUE(near(w.pixel(36, 25), rgb(0xff0000)));
  EXPECT_TRUE(near(w.pixel(45, 25), white()));
}

namespace {

// Counts the layers that are composited as a whole; each match adds 1, since the bool converts to
// an int. Opacity folded into colours leaves no such primitive.
int opacity_layers(const Scene& scene) {
  int n = 0;
  for (const auto& p : scene.primitives) n += std::holds_alternative<PushOpacityPrim>(p);
  return n;
}

}  // namespace

TEST_F(PaintTest, OpacityIsFoldedIntoColoursUnlessTheFadedPartsOverlap) {
  // Read by the view function on each run, so setting it to true takes effect at the draw() below.
  bool overlap = false;
  auto v = make_view(t.app(), [&](Window&, Context<FnView>&) -> AnyElement {
    auto card = div()
                    .id("card")
                    .relative()
                    .w(px(100))
                    .h(px(60))
                    .opacity(0.5f)
                    .bg(rgb(0x0000ff))
                    .border(1)
                    .border_color(rgb(0x00ff00))
                    .flex_col()
                    .child(div().h(px(20)).child("label"))
                    .child(div().h(px(20)).child("kind"));
    if (overlap) {
      card.child(div().absolute().left(px(10)).top(px(10)).size(px(30)).bg(rgb(0xff0000)));
    }
    return div().size_full().bg(white()).p(px(10)).child(std::move(card));
  });
  TestWindow w(t, {200, 100}, v);
  EXPECT_EQ(opacity_layers(w.window().scene()), 0);
  bool faded_quad = false;
  // Looks for the card's own quad by its colour: blue must already carry the 0.5 alpha, and so
  // must the green border of the same quad. The exact comparison works because 0.5 has an exact
  // float value.
  for (const auto& p : w.window().scene().primitives) {
    if (auto* q = std::get_if<QuadPrim>(&p); q && q->background == Rgba{0, 0, 1, 0.5f}) {
      faded_quad = q->border_color == Rgba{0, 1, 0, 0.5f};
    }
  }
  EXPECT_TRUE(faded_quad);
  // Half blue over white is (0.5, 0.5, 1). The point is in the lower part of the card, to the
  // right of the short labels.
  EXPECT_TRUE(near(w.pixel(80, 50), Rgba{0.5f, 0.5f, 1, 1}, 0.03f));

  // A box over its siblings: composited as one layer, so the blue does not show through the red.
  overlap = true;
  w.draw();
  EXPECT_EQ(opacity_layers(w.window().scene()), 1);
  // The red box covers 21 to 51 both ways. Folding the opacity into each colour would put half red
  // over (0.5, 0.5, 1) and give (0.75, 0.25, 0.5), well outside the tolerance.
  EXPECT_TRUE(near(w.pixel(35, 35), Rgba{1, 0.5f, 0.5f, 1}, 0.03f));
}

TEST_F(PaintTest, AShadowDoesNotShowUnderTheBoxThatCastsIt) {
  auto v = make_view(t.app(), [](Window&, Context<FnView>&) -> AnyElement {
    return div().size_full().bg(white()).p(px(40)).child(
        div().id("glass").size(px(80)).rounded(8).shadow(
            {BoxShadow{rgba(0x000000ff), {0, 6}, 12, 0}}));
  });
  TestWindow w(t, {200, 200}, v);
  // The box spans 40 to 120, so this is its centre. With the 6 px offset the shadow reaches 126
  // before the blur, which puts the sample at y = 124 inside it.
  EXPECT_TRUE(near(w.pixel(80, 80), white()));  // inside the (transparent) box: no shadow
  EXPECT_LT(w.pixel(80, 124).r, 0.9f);          // below it: shadow
  w.render();
  EXPECT_TRUE(near(w.pixel(80, 80), white()));  // the cached shadow paints the same
}

namespace {

// The texts and box colours a frame painted.
struct Painted {
  std::vector<std::string> texts;
  std::vector<Rgba> boxes;
  // Matches a whole painted line, not a part of one.
  bool has_text(const std::string& s) const {
    return std::find(texts.begin(), texts.end(), s) != texts.end();
  }
  bool has_box(const Rgba& c) const {
    return std::any_of(boxes.begin(), boxes.end(), [&](const Rgba& b) { return near(b, c); });
  }
};

// Flattens the scene into plain lists. Quads without a background, such as those with just a
// border, are skipped, so has_box() speaks of filled boxes alone.
Painted painted(const Scene& scene) {
  Painted out;
  for (const Primitive& p : scene.primitives) {
    if (const auto* t = std::get_if<TextPrim>(&p)) out.texts.push_back(t->line->text());
    if (const auto* q = std::get_if<QuadPrim>(&p); q && q->background) {
      out.boxes.push_back(*q->background);
    }
  }
  return out;
}

// Custom painting that counts its paints.
class CountingElement : public CustomElement {
 public:
  // The counter is borrowed, not owned, and has to outlive the view that holds this element.
  explicit CountingElement(int* paints) : paints_(paints) {}

 protected:
  // Puts itself at x = -500 to -490, far outside the test's 100 px clip, so a paint there cannot
  // come from being in view.
  void request_layout(Window&, App&) override {
    style.layout.position = Position::Absolute;
    style.layout.inset.left = px(-500);
    style.layout.width = px(10);
    style.layout.height = px(10);
  }
  // Counts the call and paints nothing, so it leaves the scene's primitives alone.
  void paint(const Bounds&, Window&, App&) override { ++*paints_; }

 private:
  int* paints_;
};

}  // namespace

TEST_F(PaintTest, ChildrenOutsideTheClipAreLeftOutOfThePaint) {
  int custom_paints = 0;
  auto v = make_view(t.app(), [&](Window&, Context<FnView>&) -> AnyElement {
    // The label sits inside the coloured box, so text and box can be checked separately for being
    // left out.
    auto card = [](float left, float top, std::uint32_t colour, std::string label) {
      return div()
          .absolute()
          .left(px(left))
          .top(px(top))
          .size(px(40))
          .bg(rgb(colour))
          .child(div().text_size(px(10)).no_wrap().child(std::move(label)));
    };
    return div().size_full().bg(white()).child(
        div()
            .relative()
            .size(px(100))
            .overflow_hidden()
            .child(card(300, 0, 0xff0000, "beyond"))
            .child(card(80, 80, 0x00ff00, "corner"))
            // A box beyond the right edge whose shadow falls inside.
            .child(div().absolute().left(px(104)).top(px(10)).size(px(20)).shadow(
                {BoxShadow{rgba(0x000000ff), {-10, 0}, 4, 0}}))
            // A box left of the view whose label runs on into it.
            .child(div()
                       .absolute()
                       .left(px(-30))
                       .top(px(50))
                       .w(px(20))
                       .h(px(12))
                       .text_size(px(10))
                       .child(div().w(px(20)).no_wrap().child("a label that runs on")))
            .child(CountingElement(&custom_paints)));
  });
  TestWindow w(t, {200, 200}, v);
  const Painted p = painted(w.window().scene());
  // This card spans x = 300 to 340, wholly past the clip at 100. The "corner" card spans 80 to 120
  // and is cut by the clip, so it must stay in the scene.
  EXPECT_FALSE(p.has_text("beyond"));
  EXPECT_FALSE(p.has_box(rgb(0xff0000)));
  EXPECT_TRUE(p.has_text("corner"));  // partly in view
  EXPECT_TRUE(p.has_box(rgb(0x00ff00)));
  // The label's box ends at x = -10, but its unwrapped text runs on past 0. Leaving it out by its
  // box alone would lose visible glyphs.
  EXPECT_TRUE(p.has_text("a label that runs on"));
  EXPECT_TRUE(
      std::any_of(w.window().scene().primitives.begin(), w.window().scene().primitives.end(),
                  [](const Primitive& q) { return std::holds_alternative<ShadowPrim>(q); }));
  EXPECT_EQ(custom_paints, 1);         // custom painting cannot tell what it shows: always painted
  // The shadow's box spans 104 to 124 and moves 10 px left, to 94 to 114, so x = 98 is in the
  // shadow and inside the clip while the box itself is not.
  EXPECT_LT(w.pixel(98, 12).r, 0.9f);  // the shadow shows
}

// A frame drawn over the one before repaints only where the scenes differ, and what it leaves is
// what painting the new scene whole gives, pixel for pixel: text rows, a scrolled clip, a rounded
// clip, a shadow, a faded layer, an icon and bordered boxes moved by a fraction of a pixel,
// changed one at a time.
TEST_F(PaintTest, RepaintingTheDamageMatchesAFullPaint) {
  // Holds what the view function reads. Changing a field and drawing again gives a frame that
  // differs in that part alone.
  struct Look {
    std::vector<std::string> rows;
    bool shadow_moved = false;
    float fade = 0.5f;
    std::uint32_t icon = 0xff0000;
    float nudge = 0;
  };
  auto look = std::make_shared<Look>();
  // 40 rows are taller than the 200 px list, so the scrolling step has somewhere to go.
  for (int i = 0; i < 40; ++i) look->rows.push_back("row " + std::to_string(i) + " of the list");
  auto v = make_view(t.app(), [look](Window&, Context<FnView>&) -> AnyElement {
    Div list = div().id("list").h(px(200)).flex_col().overflow_y_scroll().rounded(12);
    for (const std::string& row : look->rows) list.child(div().child(text(row)));
    return div()
        .size_full()
        .bg(rgb(0x20242a))
        .text_color(rgb(0xe6eaf2))
        .flex()
        .gap(px(20))
        .p(px(20))
        .child(std::move(list).w(px(200)).bg(rgb(0x303640)))
        .child(div().size(px(60)).bg(white()).shadow(
            {BoxShadow{rgba(0x000000ff), {0, look->shadow_moved ? 14.f : 6.f}, 8, 0}}))
        .child(div().size(px(40)).opacity(look->fade).child(div().size_full().bg(rgb(0x00ff00))))
        .child(svg("icons/square.svg").size(px(30)).text_color(rgb(look->icon)))
        .child(div().flex_col().children([&] {
          std::vector<AnyElement> boxes;
          for (const float radius : {0.f, 5.f}) {
            // The width of 20.5 and height of 10.3 put edges between pixels, so the nudges change
            // the partly covered edge pixels as well as the position. The two radii cover square
            // and rounded corners.
            boxes.push_back(div()
                                .w(px(20.5f))
                                .h(px(10.3f))
                                .m_t(px(look->nudge))
                                .m_l(px(look->nudge))
                                .rounded(radius)
                                .border(1.5f)
                                .border_color(rgb(0xffcc00))
                                .bg(rgb(0x4060ff)));
          }
          return boxes;
        }()));
  });
  TestWindow w(t, {480, 260}, v);
  w.render();
  ASSERT_EQ(w.last_repainted().size(), 1u);  // the first render paints everything

  // The changes add up: each one is applied to the frame the previous one left, with no reset
  // between. "nothing" has to stay last, because the check after the loop expects the final render
  // to have repainted nothing.
  const std::vector<std::pair<const char*, std::function<void()>>> changes{
      {"one row's text", [&] { look->rows[3] = "row 3 changed"; }},
      {"a row added in the middle", [&] { look->rows.insert(look->rows.begin() + 5, "new row"); }},
      {"the shadow moved", [&] { look->shadow_moved = true; }},
      {"the layer's opacity", [&] { look->fade = 0.8f; }},
      {"the icon's colour", [&] { look->icon = 0x0000ff; }},
      {"the boxes moved a third of a pixel", [&] { look->nudge = 0.33f; }},
      {"the boxes moved a little more", [&] { look->nudge = 0.71f; }},
      {"the list scrolled",
       [&] {
         // The one change made through the window instead of `look`. The point is inside the list,
         // which spans 20 to 220 both ways.
         w.scroll_wheel({100, 100}, {0, -37}, false);
       }},
      {"nothing", [] {}},
  };
  for (const auto& [what, change] : changes) {
    change();
    w.draw();
    w.render();
    float area = 0;
    // Overlapping rectangles count twice, so the sum can exceed the area really touched but does
    // not understate it. The limit is 62,400 of 124,800 square pixels.
    for (const Bounds& r : w.last_repainted()) area += r.size.width * r.size.height;
    EXPECT_LT(area, 480.f * 260.f / 2) << what;  // a part of the window, not all of it
    const std::optional<Point> differs = w.differs_from_full_paint();
    // The message is evaluated only when the expectation fails, that is when `differs` holds a
    // point, so an empty value is not dereferenced.
    EXPECT_FALSE(differs) << what << ": at " << differs->x << ", " << differs->y;
  }
  EXPECT_TRUE(w.last_repainted().empty());  // an unchanged frame repaints nothing
}

// A window painted whole is cleared to black first, unless its background covers every pixel in
// an opaque colour: whatever the window showed before must not show through, and the result is
// painting over black, pixel for pixel.
TEST_F(PaintTest, AWholePaintLeavesNothingOfTheFrameBefore) {
  // Each case takes the root by value and returns it with its background set; "none" hands it back
  // unchanged.
  struct Case {
    const char* what;
    std::function<Div(Div)> background;
  };
  const std::vector<Case> cases{
      {"opaque", [](Div d) { return std::move(d).bg(rgb(0x20242a)); }},
      {"translucent", [](Div d) { return std::move(d).bg(rgba(0xffffff80)); }},
      {"rounded", [](Div d) { return std::move(d).bg(rgb(0x20242a)).rounded(12); }},
      {"translucent border",
       [](Div d) {
         return std::move(d).bg(rgb(0x20242a)).border(4).border_color(rgba(0x00ff0080));
       }},
      {"smaller than the window",
       [](Div d) { return std::move(d).bg(rgb(0x20242a)).w(px(200)).h(px(100)); }},
      {"none", [](Div d) { return d; }},
  };
  for (const Case& c : cases) {
    // Selects the frame: red first, then the background of the case. Red is easy to tell from what
    // the cases paint, so anything left over shows up.
    auto red = std::make_shared<bool>(true);
    auto v = make_view(t.app(), [red, &c](Window&, Context<FnView>&) -> AnyElement {
      Div root = div().size_full().text_color(white());
      root = *red ? std::move(root).bg(rgb(0xff0000)) : c.background(std::move(root));
      return std::move(root).child(div().m(px(20)).child(text("over the background")));
    });
    TestWindow w(t, {240, 120}, v);
    // Red has to be rendered before the flag changes; otherwise there would be no earlier frame to
    // show through.
    w.render();
    *red = false;
    w.draw();
    w.render();
    EXPECT_EQ(w.last_repainted().size(), 1u) << c.what;  // painted whole
    EXPECT_EQ(w.differs_from_full_paint(), std::nullopt) << c.what;
    // (1, 1) lies in the corner that the 12 px radius cuts off and in the 4 px border, and (230,
    // 110) lies outside the 200 × 100 box. These are the places where the background is missing or
    // translucent.
    EXPECT_FALSE(near(w.pixel(1, 1), rgb(0xff0000))) << c.what;
    EXPECT_FALSE(near(w.pixel(230, 110), rgb(0xff0000))) << c.what;
  }
}

// A changed row of text lying between others repaints its own rows of pixels and, of its
// neighbours, only the glyphs whose ink reaches them: what it leaves is what a full paint gives,
// for rows of deep and tall glyphs, accents, brackets, combining marks and emoji, in a code font
// and in the default one, upright and slanted, with its own text tall or deep too, and with rows
// packed so tight that their ink overflows into the neighbouring rows.
TEST_F(PaintTest, AChangedTextRowRepaintsItsRowAndMatchesAFullPaint) {
  const std::vector<std::string> kinds = {
      "gjpqy deep descenders",       "\xc3\x85\xc3\x89\xc3\x8e tall accents",
      "(brackets) [and] {braces} |", "e\xcc\x81 combining mark",
      "emoji \xf0\x9f\x98\x80 face", "plain text row"};
  struct Style {
    const char* family;
    bool italic = false;
    int weight = 400;
    float line_height = 0;  // 0: the default, 1.3 times the text size
  };
  // The last style's line height of 11 px is less than the 13 px text size, which gives the
  // tightly packed rows.
  const Style styles[] = {{"Menlo"},
                          {"DejaVu Sans"},
                          {"Menlo", true, 700},
                          {"DejaVu Serif", true},
                          {"DejaVu Sans", true, 400, 11}};
  for (const Style& style : styles) {
    // Adds the style to failure messages, which otherwise name just the row and the typed text.
    SCOPED_TRACE(std::string(style.family) + (style.italic ? " italic " : " ") +
                 std::to_string(style.weight) + " " + std::to_string(style.line_height));
    auto rows = std::make_shared<std::vector<std::string>>();
    // The six kinds repeat over 24 rows, so each row lies between rows of other kinds.
    for (int i = 0; i < 24; ++i) rows->push_back(kinds[i % kinds.size()]);
    auto v = make_view(t.app(), [rows, style](Window&, Context<FnView>&) -> AnyElement {
      Div list =
          div()
              .flex_col()
              .font_family(style.family)
              .text_size(px(13))
              .font_weight(style.weight)
              .when(style.italic, [](Div& d) { d.italic(); })
              .when(style.line_height > 0, [&](Div& d) { d.line_height(px(style.line_height)); });
      for (const std::string& row : *rows) list.child(div().child(text(row)));
      return div()
          .size_full()
          .bg(rgb(0x121417))
          .text_color(rgb(0xe6eaf2))
          .p(px(10))
          .child(std::move(list));
    });
    TestWindow w(t, {420, 520}, v);
    w.render();
    // Rows 6 to 11 take each kind once and have neighbours above and below.
    for (std::size_t row = 6; row < 6 + kinds.size(); ++row) {
      // Each text replaces the one before it, since the row is rebuilt from its kind: "x" gives
      // way to "g", not "xg". The empty string comes last and checks that removing a glyph also
      // clears its ink.
      for (const char* typed : {"x", "g", "\xc3\x85", ""}) {
        (*rows)[row] = kinds[row % kinds.size()] + typed;
        w.draw();
        w.render();
        const std::optional<Point> differs = w.differs_from_full_paint();
        EXPECT_FALSE(differs) << row << " + " << typed << ": at " << differs->x << ", "
                              << differs->y;
        // Adds up the heights of all repainted rectangles. A 17 px row with half of each neighbour
        // would come to 17 + 2 × 8.5 = 34, over the limit of 30.
        float height = 0;
        for (const Bounds& r : w.last_repainted()) height += r.size.height;
        // Its own ink (a row is about 17 px), not half of each neighbour's row besides.
        EXPECT_LT(height, 30.f) << row << " + " << typed;
      }
    }
  }
}
