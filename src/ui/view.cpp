#include "ui/view.h"

#include <algorithm>

#include "ui/window.h"

namespace vy::ui {
namespace {

AnyElement render_recording_reads(const AnyView& view, Window& window,
                                  std::vector<EntityId>& reads) {
  reads.clear();
  std::vector<EntityId>* previous = window.app().swap_read_recorder(&reads);
  AnyElement e = view.render(window, window.app());
  window.app().swap_read_recorder(previous);
  std::sort(reads.begin(), reads.end());
  reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
  return e;
}

}  // namespace

void ViewElement::build(Window& window) {
  const EntityId id = view_.id();
  Window::ViewRecord& record = window.view_record(id);
  inherited_ = window.text_style();
  parent_view_ = window.current_view();
  if (auto* collector = window.nested_collector()) collector->push_back(this);
  if (window.building_late()) record.host = parent_view_;
  window.push_view_scope(id);

  if (record.seen_frame == window.frame_count()) {
    // Shown twice in one frame: the record holds the first copy; this one renders on its own.
    std::vector<EntityId> reads;
    own_ = render_recording_reads(view_, window, reads);
    auto* previous = window.set_nested_collector(nullptr);
    if (own_) own_->build(window);
    window.set_nested_collector(previous);
    child_ = own_.get();
    layout_changed_ = true;
  } else if (record.dirty || !record.element || !(record.inherited == inherited_) ||
             (window.refreshing() && !view_.kept_on_refresh())) {
    record.seen_frame = window.frame_count();
    AnyElement e = render_recording_reads(view_, window, record.reads);
    record.dirty = false;
    record.layout_dirty = false;
    record.inherited = inherited_;
    ++record.renders;
    record.nested.clear();
    auto* previous = window.set_nested_collector(&record.nested);
    if (e) e->build(window);
    window.set_nested_collector(previous);
    // The previous subtree goes only now: nothing built above refers to it any more.
    record.element = std::move(e);
    own_ = {};
    child_ = record.element.get();
    layout_changed_ = true;
  } else {
    // Unchanged: keep the elements; child views inside that changed render in place.
    record.seen_frame = window.frame_count();
    bool changed = record.layout_dirty;
    record.layout_dirty = false;
    auto* previous = window.set_nested_collector(nullptr);
    for (ViewElement* nested : record.nested) {
      window.push_text_style(nested->inherited_);
      nested->build(window);
      window.pop_text_style();
      changed = changed || nested->layout_changed();
    }
    window.set_nested_collector(previous);
    own_ = {};
    child_ = record.element.get();
    layout_changed_ = changed;
  }
  if (child_) {
    child_->node().reuse_layout = !layout_changed_;
    if (slot_) *slot_ = &child_->node();
  }
  window.pop_view_scope();
}

LayoutNode& ViewElement::node() {
  return child_ ? child_->node() : empty_;
}

void ViewElement::prepaint(Window& window) {
  // A view shown without being built this frame (a row of a list whose layout was kept) keeps its
  // record, so its notifications still reach it.
  if (auto* record = window.find_view_record(view_.id())) record->seen_frame = window.frame_count();
  if (child_) child_->prepaint(window);
}

void ViewElement::paint(Window& window) {
  if (child_) child_->paint(window);
}

}  // namespace vy::ui
