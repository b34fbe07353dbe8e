#pragma once
// Changes of an open buffer's text: each takes a new revision (OpenDocument::revision), so that the
// language-server sync tells a buffer it has sent already by a number instead of comparing texts.
// Every writer of a buffer's text goes through these.

#include <cstdint>
#include <optional>
#include <string>

#include "app/state/app_state.h"

namespace vy::app {

// A revision no buffer has had before (the first is 1).
std::uint64_t next_buffer_revision(AppState& state);

// Replaces the buffer's text, with a new revision; the saved text and the dirty flag stay.
void set_buffer_text(AppState& state, OpenDocument& document, std::string text);

// Applies an edit whose ends lie in the buffer, giving it `revision` (a new one), and sets the
// dirty flag: typing back to the saved text reads as not modified, and a keystroke compares only
// the bytes between the ends an earlier edit left matching the saved text.
void edit_buffer_text(OpenDocument& document, const BufferEdit& edit, std::uint64_t revision);

// Replaces the buffer's text whole, giving it `revision` (a new one), and sets the dirty flag
// against the saved text.
void replace_buffer_text(OpenDocument& document, std::string text, std::uint64_t revision);

// Records `text` as the saved text, and `disk` as the file that holds it (unknown: compared by its
// bytes before the next save), and sets the dirty flag against the buffer. `text_revision` is the
// buffer revision `text` was taken from, when known: a buffer still at it is clean with no
// comparison of the texts.
void set_saved_text(OpenDocument& document, std::string text,
                    std::optional<DiskStamp> disk = std::nullopt, std::uint64_t text_revision = 0);

// A document that holds `text` as its buffer and as its saved text, not dirty, at a new revision;
// `disk` is the file it was read from.
OpenDocument opened_document(AppState& state, std::string path, std::string text,
                             std::optional<DiskStamp> disk = std::nullopt);

// The document takes the buffer, saved text, revision and file of `read` (a document
// opened_document made from the file as it was read, before the documents were locked), not
// dirty; its other fields stay. The texts are swapped: the lock is held for no copy of a large
// text, and `read` keeps the old ones, to be freed once the lock is let go. A clean buffer that
// holds the read bytes already takes only the file's stamp and keeps its revision.
void take_read_document(OpenDocument& document, OpenDocument& read);

}  // namespace vy::app
