/*
 * Walks a window's element tree with a visitor and collects JSON lines in one string. The root's
 * visit calls back into the visitor, whose hooks each append a whole object or nothing. The
 * helpers append fragments, so call order within a hook shapes the JSON.
 */
#include "ui/layout_dump.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "ui/div.h"
#include "ui/painted_text.h"
#include "ui/text_element.h"
#include "ui/window.h"

namespace vy::ui {
namespace {

void append_quoted(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and wrongly count as
    // control characters below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// Starts with a comma, so the open object must already have a member.
void append_box(std::string& out, const Bounds& b) {
  char box[160];
  std::snprintf(box, sizeof box, ",\"x\":%.1f,\"y\":%.1f,\"w\":%.1f,\"h\":%.1f", b.left(), b.top(),
                b.size.width, b.size.height);
  out += box;
}

class Describer : public ElementVisitor {
 public:
  std::string out;

  void enter_div(const Div& d) override {
    if (!d.element_id()) return;
    out += "{\"div\":";
    append_quoted(out, d.global_id());
    append_box(out, d.bounds());
    out += "}\n";
  }
  void text(const TextElement& t) override {
    out += "{\"text\":";
    append_quoted(out, t.text());
    append_box(out, t.bounds());
    out += ",\"lines\":" + std::to_string(t.lines().size());
    out += t.truncated() ? ",\"cut\":true}\n" : ",\"cut\":false}\n";
  }
  void other(const Element& e, const Bounds&) override {
    const auto* painted = dynamic_cast<const PaintedText*>(&e);
    if (!painted || painted->painted_lines() == 0 || painted->painted_text().empty()) return;
    out += "{\"text\":";
    append_quoted(out, painted->painted_text());
    append_box(out, painted->painted_box());
    out += ",\"lines\":" + std::to_string(painted->painted_lines()) + ",\"cut\":false}\n";
  }
};

}  // namespace

std::string describe_layout(const Window& window) {
  Describer describer;
  if (const Element* root = window.root_element()) root->visit(describer);
  // A local's member is not moved implicitly; without std::move the string would be copied.
  return std::move(describer.out);
}

}  // namespace vy::ui
