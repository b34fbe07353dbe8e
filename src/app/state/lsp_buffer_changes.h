#pragma once
// The edits of an open buffer waiting for a server that takes changes as ranges: each is placed in
// the server's terms (line and UTF-16 character) against the text before it when it is made, and a
// sync sends the ones since the revision the server holds instead of the whole text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/state/lsp_records.h"
#include "app/state/state_records.h"

namespace vy::app {

// Bounds of one buffer's list: past either the list is dropped and the next sync sends the text.
inline constexpr std::size_t kMaxPendingChanges = 4096;
inline constexpr std::size_t kMaxPendingChangeBytes = std::size_t{1} << 20;

// Notes the edit that took the buffer from `before` (its text at `before_revision`) to
// `after_revision`. An edit that does not follow the last one noted starts the list again.
void note_buffer_change(PendingBufferChanges& pending, const GapText& before,
                        std::uint64_t before_revision, std::uint64_t after_revision,
                        const BufferEdit& edit);

// The changes that take the buffer from revision `from` to `to`, when the list holds all of them.
std::optional<std::vector<BufferChange>> changes_between(const PendingBufferChanges& pending,
                                                         std::uint64_t from, std::uint64_t to);

// Drops the changes up to `sent`, once the server holds that revision.
void forget_sent_changes(PendingBufferChanges& pending, std::uint64_t sent);

}  // namespace vy::app
