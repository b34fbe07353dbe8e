#pragma once
// Work the first frame would otherwise wait for, begun on a background thread as early in the
// start as the program can: the fonts are read in and the images the first frame shows are
// decoded while the rest of the start (logging, state, the platform, the window) runs alongside,
// the heap the UI thread allocates from on its way to the frame is mapped ahead of it, and the
// memory the frame is painted into is made ready while the frame is laid out.
// Defined by the platform layer (ui/platform/qt).

#include <memory>
#include <string>
#include <vector>

namespace vy::ui {

struct FirstFrameImage {
  std::string path;                          // the asset path the image element names
  std::shared_ptr<const std::string> bytes;  // its encoded bytes
};

// Once, before App::run; later calls do nothing. A program that never calls it starts as before,
// only without the head start.
void begin_first_frame_work(std::vector<FirstFrameImage> images);

}  // namespace vy::ui
