#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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
  std::vector<unsigned char> frame(20 * 4096 + 123);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 31 + 7);
  const std::vector<unsigned char> laid_out = frame;
  qt::prepare_start_up_frame(frame);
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

  // Meanwhile the first frame's memory was written to, by the UI thread while it waited for the
  // fonts and by the background once they were read, each byte kept; once it is closed for
  // painting only the painter writes to it (a write racing a late toucher is the sanitizer's to
  // catch).
  qt::end_start_up_frame_preparation();
  EXPECT_EQ(frame, laid_out);
  for (unsigned char& byte : frame) byte = 0x5a;
  qt::end_start_up_frame_preparation();
  EXPECT_EQ(frame, std::vector<unsigned char>(frame.size(), 0x5a));
}
