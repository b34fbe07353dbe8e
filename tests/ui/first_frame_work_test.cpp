#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <memory>
#include <string>

#include "fn_view.h"
#include "ui/first_frame_work.h"
#include "ui/platform/qt/start_up_work.h"

using namespace vy::ui;
using namespace vy::ui::testing;

namespace {

// 2 × 2 PNGs of one colour each.
std::string png(unsigned char r, unsigned char g, unsigned char b) {
  QImage image(2, 2, QImage::Format_RGB32);
  image.fill(QColor(r, g, b));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace

// The first frame's image, decoded in the background, is the one painted; the same path with other
// bytes decodes those; a decoded image is handed out once.
TEST(FirstFrameWork, APreparedImageIsPaintedOnlyForItsOwnBytes) {
  TestApp t;
  const std::string red = png(255, 0, 0), blue = png(0, 0, 255);
  begin_first_frame_work({{"first/red.png", std::make_shared<const std::string>(red)},
                          {"first/blue.png", std::make_shared<const std::string>(red)}});
  auto assets = std::make_shared<MemoryAssetSource>();
  assets->add("first/red.png", red);
  assets->add("first/blue.png", blue);  // not the bytes prepared under this path
  t.app().set_asset_source(assets);
  auto v = make_view(t.app(), [](Window&, Context<FnView>&) -> AnyElement {
    return div()
        .size_full()
        .flex()
        .child(img("first/red.png").size(px(20)))
        .child(img("first/blue.png").size(px(20)));
  });
  TestWindow w(t, {40, 20}, v);
  EXPECT_EQ(w.pixel(10, 10), rgb(0xff0000));
  EXPECT_EQ(w.pixel(30, 10), rgb(0x0000ff));

  EXPECT_FALSE(qt::take_start_up_image("first/red.png", red)) << "the painter took it";
  auto left = qt::take_start_up_image("first/blue.png", red);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_FALSE(qt::take_start_up_image("first/blue.png", red));
  // Text still measures and paints once the fonts were read in the background.
  EXPECT_GT(t.app().text_system().shape_line("Ostrel", 13, {})->width(), 0.f);
}
