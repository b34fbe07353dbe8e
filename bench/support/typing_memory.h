#pragma once
// The memory that typing into a window takes: the growth of the program's peak resident memory
// while characters are typed, each followed by a painted frame.

#include <functional>

#include "resident_memory.h"
#include "ui/platform/qt/test_window.h"

namespace vy::bench {

// `characters` of "y" typed into `window`, each painted, with the tasks posted to the UI thread
// run between them as the event loop would; `settle` waits until what the typing started has ended
// (a server holding the text, a diff shown), before and after. -1 when the peak cannot be reset.
inline double typing_peak_growth_mb(ui::TestApp& app, ui::TestWindow& window, int characters,
                                    const std::function<void()>& settle) {
  settle();
  if (!reset_resident_peak()) return -1;
  const std::size_t before = resident_bytes("VmRSS:");
  for (int i = 0; i < characters; ++i) {
    app.app().run_posted();
    window.type("y");
    window.render();
  }
  settle();
  return peak_growth_mb(before);
}

}  // namespace vy::bench
