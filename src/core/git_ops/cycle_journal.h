#pragma once
// What an apply-and-verify cycle has written, kept on disk while it runs, so that a cycle cut
// short (the program killed between its writes, or while it rolls back) is finished by the next
// start: the targets get back what they held before the cycle, and a file changed since by someone
// else keeps that change while its earlier text goes to `.ostrel/recovered/`.
//
// The journal is a transaction folder of the staged applies (staging.h) whose plan is never
// committed: before each of the cycle's writes it holds the earlier bytes of every file the cycle
// is about to write for the first time and a plan naming each file with what the cycle last
// wrote there (its earlier writes, and the earlier bytes, count as the cycle's own too, so a kill
// between the plan and the write, or in the middle of the rollback, is still the cycle's). The
// recovery of interrupted applies rolls it back like an apply cut short, after every other
// transaction folder, and tells it apart by its `cycle.json`. The cycle's own end removes it. The
// earlier bytes are kept under names of their own ("file-0", …), never under the file's name, as
// the cycle's checks run beside them.

#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/fs_context/staged_change.h"
#include "core/support/result.h"

namespace vy {

namespace staging {
class TransactionFolder;
struct PlanEntry;
}  // namespace staging

class CycleJournal {
 public:
  // A new journal below the canonical root; nothing of the workspace is touched.
  static Result<CycleJournal> begin(const std::filesystem::path& canonical_root);

  CycleJournal(CycleJournal&&) noexcept;
  CycleJournal& operator=(CycleJournal&&) noexcept;
  ~CycleJournal();

  // Before the cycle writes `changes`, in their write turns: the earlier bytes of each file not
  // yet in the journal are kept, then the plan is written and flushed. A failure means the write
  // must not be made.
  Status before_write(std::span<const StagedChange> changes);

  // The cycle has ended (its rollback done, if it made one): the journal goes.
  void end();

 private:
  CycleJournal(std::filesystem::path root, std::unique_ptr<staging::TransactionFolder> folder);
  Result<std::string> target_of(const StagedChange& change) const;

  std::filesystem::path root_;
  std::unique_ptr<staging::TransactionFolder> folder_;
  std::vector<staging::PlanEntry> plan_;
  std::map<std::string, std::size_t> by_key_;
};

}  // namespace vy
