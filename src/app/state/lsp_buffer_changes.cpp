#include "app/state/lsp_buffer_changes.h"

#include <algorithm>

namespace vy::app {

namespace {

// A change's share of the bounds: its text and the record around it.
std::size_t change_bytes(const BufferEdit& edit) {
  return edit.text.size() + sizeof(BufferChange);
}

}  // namespace

void note_buffer_change(PendingBufferChanges& pending, const GapText& before,
                        std::uint64_t before_revision, std::uint64_t after_revision,
                        const BufferEdit& edit) {
  if (pending.revision != before_revision || pending.changes.empty()) {
    // The list (if any) describes another text: start from this one.
    if (pending.revision != before_revision) pending.lines.reset();
    pending.changes.clear();
    pending.text_bytes = 0;
    pending.base_revision = before_revision;
  }
  if (!pending.lines) pending.lines.emplace(before.str());
  pending.changes.push_back(BufferChange{pending.lines->position(before, edit.start),
                                         pending.lines->position(before, edit.end), edit.text,
                                         after_revision});
  pending.text_bytes += change_bytes(edit);
  pending.revision = after_revision;
  pending.lines->replace(before, edit.start, edit.end, edit.text);
  if (pending.changes.size() > kMaxPendingChanges || pending.text_bytes > kMaxPendingChangeBytes) {
    // Too far behind to be worth sending piecemeal: the server gets the whole text instead.
    pending.changes.clear();
    pending.text_bytes = 0;
    pending.base_revision = after_revision;
  }
}

std::optional<std::vector<BufferChange>> changes_between(const PendingBufferChanges& pending,
                                                         std::uint64_t from, std::uint64_t to) {
  if (from == 0 || from == to) return std::nullopt;
  // Revisions only grow, so the changes after `from` start right after the one that made it.
  auto first = pending.changes.begin();
  if (pending.base_revision != from) {
    first = std::find_if(pending.changes.begin(), pending.changes.end(),
                         [&](const BufferChange& change) { return change.revision == from; });
    if (first == pending.changes.end()) return std::nullopt;
    ++first;
  }
  const auto last = std::find_if(first, pending.changes.end(),
                                 [&](const BufferChange& change) { return change.revision == to; });
  if (last == pending.changes.end()) return std::nullopt;
  return std::vector<BufferChange>(first, std::next(last));
}

void forget_sent_changes(PendingBufferChanges& pending, std::uint64_t sent) {
  if (pending.base_revision == sent) return;
  const auto through =
      std::find_if(pending.changes.begin(), pending.changes.end(),
                   [&](const BufferChange& change) { return change.revision == sent; });
  if (through == pending.changes.end()) return;
  for (auto it = pending.changes.begin(); it != std::next(through); ++it)
    pending.text_bytes -= std::min(pending.text_bytes, it->text.size() + sizeof(BufferChange));
  pending.changes.erase(pending.changes.begin(), std::next(through));
  pending.base_revision = sent;
}

}  // namespace vy::app
