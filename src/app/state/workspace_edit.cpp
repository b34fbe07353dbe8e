#include "app/state/workspace_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "app/state/buffer_revisions.h"
#include "app/state/document_saves.h"
#include "app/state/lsp_paths.h"
#include "app/state/lsp_texts.h"
#include "app/state/workspace_files.h"
#include "core/runtime/write_turn_sets.h"
#include "core/support/file_text.h"
#include "core/support/fnv1a.h"

namespace vy::app {

namespace fs = std::filesystem;

namespace {

// One file the edit changes, from its edits to its write.
struct Target {
  std::string uri;
  std::string path;  // relative to the root, with "/"
  std::vector<lsp::TextEdit> edits;
  fs::path real;                          // where the path leads (links resolved)
  std::optional<std::uint64_t> revision;  // the open buffer's, when the text was taken from one
  std::string base;                       // that buffer's text
  std::optional<std::string> before;      // the file's bytes; none when there is no file yet
  std::optional<fs::path> made_folder;    // the first folder the write creates, if any
  std::string text;                       // the new text
  bool written = false;
};

void add_edits(std::vector<Target>& targets, const fs::path& root, const std::string& uri,
               const std::vector<lsp::TextEdit>& edits) {
  std::string path = uri_to_workspace_path(root, uri);
  auto same =
      std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.path == path; });
  if (same == targets.end()) {
    targets.push_back(Target{uri, std::move(path), {}, {}, {}, {}, {}, {}, {}, false});
    same = std::prev(targets.end());
  }
  same->edits.insert(same->edits.end(), edits.begin(), edits.end());
}

std::uint64_t text_hash(const GapText& text) {
  const auto pieces = text.pieces();
  return fnv1a64(pieces[1], fnv1a64(pieces[0]));
}

// Whether the buffer holds another text than it did when the edit was asked for; a buffer opened
// since then, another text than its file's bytes.
bool edited_since(const OpenDocument& document, const AskedBuffers& asked,
                  const std::optional<std::string>& file_bytes) {
  for (const AskedBuffers::Buffer& buffer : asked.buffers) {
    if (buffer.path != document.path) continue;
    if (buffer.revision == document.revision) return false;
    return buffer.size != document.text.size() || buffer.hash != text_hash(document.text);
  }
  return !file_bytes || document.text != *file_bytes;
}

struct Taken {
  std::string text;
  std::uint64_t revision = 0;
  bool edited = false;
};

std::optional<Taken> buffer_text(AppState& state, const std::string& path,
                                 const AskedBuffers* asked,
                                 const std::optional<std::string>& file_bytes) {
  auto documents = state.open_documents.read();
  for (const auto& document : *documents) {
    if (document.path != path) continue;
    const bool edited = asked && edited_since(document, *asked, file_bytes);
    return Taken{edited ? std::string() : document.text.str(), document.revision, edited};
  }
  return std::nullopt;
}

// Why this process may not replace the file at `real` (an error number), or 0. The same refusal
// as the write's: a file without any write bit is left alone even by a privileged process.
int write_refusal(const fs::path& real, const struct stat& info) {
  if ((info.st_mode & 0222) == 0) return EACCES;
  if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return errno;
  return 0;
}

// The first missing folder above `real`, which the write will create.
std::optional<fs::path> first_missing_folder(const fs::path& root, const fs::path& real) {
  std::optional<fs::path> missing;
  std::error_code error;
  for (fs::path folder = real.parent_path(); !folder.empty() && folder != root.parent_path();
       folder = folder.parent_path()) {
    if (fs::symlink_status(folder, error).type() != fs::file_type::not_found) break;
    missing = folder;
    if (folder == folder.parent_path()) break;
  }
  return missing;
}

// Puts back every file written so far: its earlier bytes, or no file (and no folder the write
// made) where there was none. The first file that could not be put back, with why.
std::optional<std::pair<std::string, std::string>> put_back(const fs::path& root,
                                                            std::vector<Target>& targets) {
  std::optional<std::pair<std::string, std::string>> lost;
  for (auto t = targets.rbegin(); t != targets.rend(); ++t) {
    if (!t->written) continue;
    if (t->before) {
      if (auto status = write_workspace_file(root, t->path, *t->before); !status) {
        if (!lost) lost.emplace(t->path, status.error().message());
        continue;
      }
    } else {
      std::error_code error;
      fs::remove(t->real, error);
      if (error) {
        if (!lost) lost.emplace(t->path, io_error_text(error.value()));
        continue;
      }
      // Only folders left empty go; one another writer filled meanwhile stays.
      if (t->made_folder) {
        for (fs::path folder = t->real.parent_path();; folder = folder.parent_path()) {
          if (!fs::remove(folder, error) || folder == *t->made_folder) break;
        }
      }
    }
    t->written = false;
  }
  return lost;
}

}  // namespace

AskedBuffers asked_buffers(AppState& state) {
  AskedBuffers asked;
  auto documents = state.open_documents.read();
  asked.buffers.reserve(documents->size());
  for (const OpenDocument& document : *documents) {
    asked.buffers.push_back(
        {document.path, document.revision, document.text.size(), text_hash(document.text)});
  }
  return asked;
}

Result<std::vector<std::string>> apply_workspace_edit(AppState& state,
                                                      const lsp::WorkspaceEdit& edit,
                                                      const AskedBuffers* asked) {
  fs::path root;
  {
    auto workspace = state.workspace.read();
    if (!workspace->workspace_root) return fail("no workspace opened");
    root = *workspace->workspace_root;
  }
  const bool russian = ui_locale_is_russian(state);

  std::vector<Target> targets;
  if (edit.document_changes) {
    // The protocol: "changes" are ignored when "documentChanges" are there.
    for (const auto& change : *edit.document_changes)
      add_edits(targets, root, change.uri, change.edits);
  } else if (edit.changes) {
    for (const auto& [uri, edits] : *edit.changes) add_edits(targets, root, uri, edits);
  }

  for (Target& target : targets) {
    const auto relative = uri_relative_path(root, target.uri);
    auto real = relative ? confined_workspace_path(root, *relative) : Result<fs::path>();
    if (!relative || !real)
      return fail("workspace edit target is outside the workspace: " + target.uri);
    target.real = std::move(*real);
  }

  // Every file's turn, from the first look at it to its last byte: no save of these files runs
  // in between, and none asked before lands over the edit.
  std::vector<std::string> keys;
  keys.reserve(targets.size());
  for (const Target& target : targets) keys.push_back(document_write_key(root / target.path));
  const std::vector<WriteTurns::Turn> turns = wait_for_write_turns(state.document_writes, keys);

  for (Target& target : targets) {
    struct stat info {};
    if (::stat(target.real.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode))
        return fail(
            lsp_text(LspText::EditTargetUnwritable, russian, target.path, "not a regular file"));
      if (const int refused = write_refusal(target.real, info); refused != 0)
        return fail(
            lsp_text(LspText::EditTargetUnwritable, russian, target.path, io_error_text(refused)));
    } else if (errno != ENOENT) {
      return fail(
          lsp_text(LspText::EditTargetUnreadable, russian, target.path, io_error_text(errno)));
    }
    auto read = read_workspace_file(root, target.path);
    if (!read)
      return fail(
          lsp_text(LspText::EditTargetUnreadable, russian, target.path, read.error().message()));
    target.before = std::move(*read);
    if (!target.before) target.made_folder = first_missing_folder(root, target.real);

    std::string base;
    if (auto open = buffer_text(state, target.path, asked, target.before)) {
      if (open->edited) return fail(lsp_text(LspText::EditTargetTyped, russian, target.path));
      target.revision = open->revision;
      base = std::move(open->text);
    } else if (target.before) {
      base = *target.before;
    }
    auto text = apply_lsp_text_edits(base, target.edits);
    if (!text) return fail(text.error());
    target.text = std::move(*text);
    if (target.revision) target.base = std::move(base);
  }

  // Last, right before the first write: no target changed on disk meanwhile. Another program's
  // change to the file under a buffer, or to a file read here, is not written over.
  for (const Target& target : targets) {
    bool changed = false;
    if (target.revision) {
      changed = document_changed_on_disk(state, target.path, root / target.path);
    } else {
      auto now = read_workspace_file(root, target.path);
      changed = !now || *now != target.before;
    }
    if (changed) return fail(lsp_text(LspText::EditTargetChangedOnDisk, russian, target.path));
  }

  for (Target& target : targets) {
    if (auto status = write_workspace_file(root, target.path, target.text); !status) {
      const std::string cause = status.error().message();
      if (auto lost = put_back(root, targets))
        return fail(lsp_text(LspText::EditNotPutBack, russian, target.path, cause, lost->first,
                             lost->second));
      return fail(lsp_text(LspText::EditTargetUnwritable, russian, target.path, cause));
    }
    target.written = true;
  }

  // The buffers take the new texts only when none was typed into since its text was taken: a
  // key typed meanwhile fails the edit, and the files go back. A buffer that already holds the new
  // text read it back from the file just written.
  std::optional<std::string> typed;
  {
    auto documents = state.open_documents.write();
    for (const Target& target : targets) {
      for (const OpenDocument& document : *documents) {
        if (document.path != target.path) continue;
        const bool edited =
            target.revision ? document.revision != *target.revision && document.text != target.base
                            : document.dirty;
        if (edited && document.text != target.text) typed = target.path;
        break;
      }
      if (typed) break;
    }
    if (!typed) {
      for (const Target& target : targets) {
        for (OpenDocument& document : *documents) {
          if (document.path != target.path) continue;
          set_buffer_text(state, document, target.text);
          set_saved_text(document, target.text);
          break;
        }
      }
    }
  }
  if (typed) {
    if (auto lost = put_back(root, targets))
      return fail(lsp_text(LspText::EditNotPutBack, russian, *typed,
                           lsp_text(LspText::EditTypedCause, russian), lost->first, lost->second));
    return fail(lsp_text(LspText::EditTargetTyped, russian, *typed));
  }

  std::vector<std::string> written;
  written.reserve(targets.size());
  for (const Target& target : targets) written.push_back(target.path);
  return written;
}

}  // namespace vy::app
