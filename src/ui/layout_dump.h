#pragma once
// The last frame's laid-out elements as text, one JSON object a line: every div with an id (its
// global id and border box) and every text element (its text, box, visual line count and whether
// it was cut with "…"). For tools and end-to-end tests that look at the real program's window.
//
//   {"div":"#3/editor-status-line","x":305,"y":850,"w":762,"h":23}
//   {"text":"Ln 1, Col 1","x":313,"y":854,"w":70,"h":14,"lines":1,"cut":false}

#include <string>

namespace vy::ui {

class Window;

std::string describe_layout(const Window& window);

}  // namespace vy::ui
