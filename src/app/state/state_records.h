#pragma once
// The records held by the application state's members (see app_state.h for the members and their
// guards).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/pending_types.h"
#include "app/state/version.h"
#include "core/graph/graph_index.h"
#include "core/indexer/watch.h"  // WorkspaceWatch
#include "core/llm/provider_kind.h"
#include "core/support/disk_stamp.h"
#include "core/support/gap_text.h"

namespace vy::app {

// The product's default gateway and update server.
inline constexpr std::string_view kDefaultServerUrl = "https://api.ostrel.dev";

// The version this build reports to the update server.
inline constexpr std::string_view kCurrentVersion = kAppVersion;

// Indexing phases of WorkspaceState::indexing_phase.
enum IndexingPhase : std::uint8_t {
  kIndexingIdle = 0,
  kIndexingCountingFiles = 1,
  kIndexingFiles = 2,
  kIndexingFinalizing = 3,
  kIndexingComplete = 4,
};

struct WorkspaceState {
  std::vector<WorkspaceTask> tasks;
  std::optional<std::filesystem::path> workspace_root;
  std::shared_ptr<GraphIndex> graph_index;  // null: none
  std::unique_ptr<WorkspaceWatch> watcher;  // null: none; dropping it stops the watching
  std::uint64_t indexing_done = 0;
  std::uint64_t indexing_total = 0;  // 0: not yet known
  std::uint64_t workspace_generation = 0;
  bool index_ready = false;
  bool indexing_active = false;
  bool indexing_visible = false;
  std::uint8_t indexing_phase = kIndexingIdle;
};

// The kind and its stored text ("deepseek" or "ollama") are the providers' own.
using llm::provider_kind_text;
using llm::ProviderKind;

struct ProviderSettings {
  std::string model = "deepseek-chat";
  std::string base_url;
  std::string api_key;
  std::string locale = "en";  // the UI locale; Russian texts when exactly "ru-RU"
  std::string system_prompt;
  float temperature = 0.2F;
  std::uint32_t max_tokens = 2048;
  ProviderKind kind = ProviderKind::DeepSeek;
  friend bool operator==(const ProviderSettings&, const ProviderSettings&) = default;
};

// Owned by the account services (model catalogue): one model the gateway allows.
struct AllowedModel {
  ProviderKind provider = ProviderKind::DeepSeek;
  std::string model;
  friend bool operator==(const AllowedModel&, const AllowedModel&) = default;
};

struct UpdateSettings {
  std::string server_url{kDefaultServerUrl};
  std::string channel = "stable";
  bool auto_check = true;
  friend bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};

// Whether the native updater (the Windows installers) can run here: not on Linux, where updates
// are checked, downloaded and verified but never installed.
#ifdef _WIN32
inline constexpr bool kNativeUpdaterSupported = true;
#else
inline constexpr bool kNativeUpdaterSupported = false;
#endif

struct UpdateProgress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  friend bool operator==(const UpdateProgress&, const UpdateProgress&) = default;
};

struct UpdateState {
  std::optional<UpdateProgress> progress;
  UpdateSettings settings;
  std::string current_version{kCurrentVersion};
  std::string status = "Idle";
  std::optional<std::string> latest_version;
  std::optional<DesktopUpdateManifest> available;
  std::optional<std::string> last_error;
  bool updater_supported = kNativeUpdaterSupported;
  bool checked = false;
  bool busy = false;
  friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

// AccountSession::dialog_mode values.
enum AccountDialogMode : std::uint8_t { kDialogLogin = 0, kDialogRegister = 1, kDialogProfile = 2 };

struct AccountSession {
  std::string server_url;
  std::string token;  // empty when signed out
  std::optional<AuthUser> user;
  std::optional<std::string> message;
  bool busy = false;
  std::uint8_t dialog_mode = kDialogLogin;
  // Sign-ins and validations started so far: a sign-out's server call closes the account dialog
  // only when none started after it.
  std::uint64_t session_starts = 0;
  friend bool operator==(const AccountSession&, const AccountSession&) = default;
};

// The open buffers when a server was asked for an edit: each one's revision and the size and hash
// of its text. A buffer whose text differs from this no longer holds the text the edit was computed
// for; one that only took a new revision (a read of the same bytes, a sync) still does.
struct AskedBuffers {
  struct Buffer {
    std::string path;
    std::uint64_t revision = 0;
    std::size_t size = 0;
    std::uint64_t hash = 0;
    friend bool operator==(const Buffer&, const Buffer&) = default;
  };
  std::vector<Buffer> buffers;
  friend bool operator==(const AskedBuffers&, const AskedBuffers&) = default;
};

struct LspResults {
  std::vector<LspTarget> definitions;
  std::vector<LspTarget> references;
  std::vector<CodeActionEntry> code_actions;
  // The open buffers when the code actions were asked for: one typed into since then no longer
  // holds the text their edits were computed for.
  AskedBuffers code_actions_asked;
  std::optional<std::string> hover;
  std::optional<std::string> last_action;
  friend bool operator==(const LspResults&, const LspResults&) = default;
};

struct OpenDocument {
  std::string path;  // workspace-relative, compared byte for byte
  // The buffer. Typing keeps a gap at the edit (gap_text.h): read it in one piece (str()) only
  // where the whole text is wanted.
  GapText text;
  std::string saved_text;
  bool dirty = false;
  // Every change of `text` takes a new revision (buffer_revisions.h), unique across documents, so
  // a language-server sync tells an unchanged buffer by a number instead of comparing texts. 0 is a
  // document made without one; its first sync gives it one.
  std::uint64_t revision = 0;
  // Lengths of the ends of `text` and `saved_text` known to agree, found at buffer revision
  // `revision` (for another revision, or after the saved text changed, nothing is known): an edit
  // keeps what it did not touch, so the dirty flag after a keystroke compares only what lies
  // between them (buffer_revisions.h).
  struct SavedMatch {
    std::uint64_t revision = 0;
    std::size_t prefix = 0;
    std::size_t suffix = 0;
  };
  SavedMatch saved_match = {};
  // The file as it was when `saved_text` was read from or written to it, or as the user was told
  // it changed on disk (the next save then overwrites it); absent when that is not known (its
  // bytes are then compared).
  std::optional<DiskStamp> disk = std::nullopt;

  // Documents are equal in content; the revision and the match are bookkeeping.
  friend bool operator==(const OpenDocument& a, const OpenDocument& b) {
    return a.path == b.path && a.text == b.text && a.saved_text == b.saved_text &&
           a.dirty == b.dirty;
  }
};

// An edit of an open buffer: bytes [start, end) of the text before it replaced by `text`.
struct BufferEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
  friend bool operator==(const BufferEdit&, const BufferEdit&) = default;
};

// The editor's cursor (zero-based), written on every cursor move and by open_file_at.
struct EditorCursor {
  std::string path;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const EditorCursor&, const EditorCursor&) = default;
};

// The stored form of the three panel flags (key ide.ui.layout.v1).
struct PersistedLayout {
  bool explorer_visible = true;
  bool assistant_visible = true;
  bool execution_visible = false;
  friend bool operator==(const PersistedLayout&, const PersistedLayout&) = default;
};

// The stored session (key ide.session.v1).
struct PersistedSession {
  std::string workspace_root;  // "" when no workspace was open
  std::optional<std::string> active_file;
  friend bool operator==(const PersistedSession&, const PersistedSession&) = default;
};

}  // namespace vy::app
