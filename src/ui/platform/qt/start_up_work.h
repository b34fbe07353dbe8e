#pragma once
// The platform's side of the first frame's background work (ui/first_frame_work.h). Every call
// returns at once when that work was never begun.

#include <QImage>
#include <optional>
#include <span>
#include <string>

namespace vy::ui::qt {

// The QGuiApplication exists: from now on the font database may be read in.
void start_up_platform_ready();
// Blocks until the font database is read in, so that the UI thread never reads it a second time
// alongside. Cheap once it returned. The wait is spent on the first frame's memory, if it is known
// by then (prepare_start_up_frame).
void await_start_up_fonts();
// The memory of the first frame's pixels, before they are painted: the first write to each page
// of it faults, and the painter would pay for every page (in a virtual machine most of the
// frame's painting time). While the frame is laid out the background work writes to those pages,
// leaving the pixels as they are; only the first call counts.
void prepare_start_up_frame(std::span<unsigned char> pixels);
// Before the frame is painted: once this returns, nothing but the painter touches its memory.
void end_start_up_frame_preparation();
// The image begun for this asset path (waiting for its decoding), once; none when none was begun
// for these bytes or it was taken already.
std::optional<QImage> take_start_up_image(const std::string& path, const std::string& bytes);
// Blocks until the background work is done: called before the QGuiApplication goes.
void finish_start_up_work();

}  // namespace vy::ui::qt
