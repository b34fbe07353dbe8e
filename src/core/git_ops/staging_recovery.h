#pragma once
// The recovery of staged applies that a killed process left behind in a workspace: every
// transaction folder below `.ostrel-staging` that no live process holds is found; one whose plan
// shows that its commit had begun and not ended is rolled back (every target gets its old bytes, a
// target moved aside is put back, a file the apply created is removed); one whose commit had ended,
// or had not begun, is only removed. Each folder found is logged. A target changed since the
// apply wrote it is the user's: it stays as it is, and its bytes from before the apply go to
// `.ostrel/recovered/<time>/<path>`. A folder that cannot be rolled back completely stays, with the
// old bytes it still holds, and is logged as an error. The journals of cycles come last, so that
// an apply the cycle itself made (its rollback, cut short) is undone before the cycle is.
//
// Run when a workspace is opened and before every apply. With `turns`, each roll-back takes the
// write turns of its targets (keyed below `root` as given) and looks at them inside, so a save of
// the editor lands before the look or after the roll-back; never call it holding one of them.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/runtime/write_turns.h"

namespace vy {

// A target that was changed after the apply wrote it, left as it is.
struct KeptLaterChange {
  std::string path;     // below the root
  std::string earlier;  // below the root: where its bytes from before the apply are now
  friend bool operator==(const KeptLaterChange&, const KeptLaterChange&) = default;
};

struct StagingRecovery {
  std::size_t restored_files = 0;  // targets given back their old bytes, or removed
  std::size_t rolled_back = 0;     // folders rolled back and removed
  std::size_t removed = 0;         // folders of applies that had finished or not begun, removed
  std::size_t kept = 0;            // folders left in place
  // Journals of apply-and-verify cycles cut short (cycle_journal.h), rolled back; their files
  // are not counted in `restored_files`.
  std::size_t cut_cycles = 0;
  std::vector<KeptLaterChange> kept_changes;
};

StagingRecovery recover_interrupted_applies(const std::filesystem::path& root,
                                            WriteTurns* turns = nullptr);

}  // namespace vy
