/*
 * Takes a set of changes through a snapshot, a journaled write and the project's checks, and lets
 * the model repair failures until the checks pass or the attempts run out. run() prepares the
 * root, manifest, snapshot and journal; run_after_snapshot() writes and loops; an error coming out
 * of that loop is turned into a rollback by run(). Both kinds of write, the first and the repairs,
 * keep one order: take the turns, look at the files, back up, journal, write. What was written,
 * with its last content, is remembered so that later looks can tell the user's edits from the
 * cycle's own.
 */
#include "core/cycle/apply_verify_cycle.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "core/architecture/architecture_check.h"
#include "core/cycle/model_paths.h"
#include "core/cycle/user_changes.h"
#include "core/cycle/verification.h"
#include "core/execution/execution_context.h"
#include "core/fs_context/context_files.h"
#include "core/git_ops/cycle_journal.h"
#include "core/git_ops/staging.h"
#include "core/mcp/tools/command_runs.h"
#include "core/prompts/architect_prompts.h"
#include "core/prompts/structured_reply.h"
#include "core/runtime/write_turn_sets.h"

namespace vy {

namespace {

Error cancelled_cycle() {
  return Error("the cycle was cancelled");
}

// Everything the cycle holds from its snapshot to its end.
class Cycle {
 public:
  Cycle(const ChatOnce& chat, CycleRequest request, std::shared_ptr<SharedCycleReporter> reporter,
        std::stop_token stop)
      : chat_(chat), request_(std::move(request)), reporter_(std::move(reporter)), stop_(stop) {}

  // Returns before run_after_snapshot() need no rollback, because none of the changes is on disk
  // yet; an error after that point goes through fail_with_rollback().
  Result<CycleOutcome> run() {
    std::error_code error;
    root_ = std::filesystem::canonical(request_.workspace_root, error);
    if (error) return fail(error.message());
    const std::uint64_t configured =
        request_.max_attempts == 0 ? kDefaultRepairAttempts : request_.max_attempts;
    // Clamped before the cast: 4294967296 cast directly would become 0, and a limit of 0 rolls
    // back at the first failure without a single repair.
    limit_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(configured, UINT32_MAX));
    reporter_->send(CycleStageEvent{CycleStage::ApplyingEdits, 0, limit_});
    // Refused changes end here, before a snapshot is taken or a journal begun.
    if (auto checked = check_architecture({root_, request_.locale, request_.changes}); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
    // The manifest first: a save that lands while the snapshot is read is then the user's change.
    manifest_ = take_workspace_manifest(root_);
    auto snapshot = take_workspace_snapshot(root_);
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    snapshot_ = std::move(*snapshot);
    auto journal = CycleJournal::begin(root_);
    if (!journal) return std::unexpected(std::move(journal.error()));
    journal_.emplace(std::move(*journal));
    auto outcome = run_after_snapshot();
    if (!outcome) outcome = fail_with_rollback(std::move(outcome.error()));
    // A rollback that failed leaves the journal for the next start to finish.
    if (!rollback_failed_) journal_->end();
    return outcome;
  }

 private:
  // Errors are returned as they are, without cleaning up; run() does the rollback for them.
  Result<CycleOutcome> run_after_snapshot() {
    {
      // The inner block ends the hold before the commands start, so a save of the editor does not
      // have to wait for the checks.
      const std::vector<WriteTurns::Turn> held = wait_for_turns(request_.changes);
      if (request_.check_targets) {
        if (Status unchanged = request_.check_targets(request_.changes); !unchanged) {
          return std::unexpected(std::move(unchanged.error()));
        }
      }
      // The backup has to come before the write, since it reads the bytes that a rollback puts
      // back.
      if (auto backed = backup_files_for_snapshot(snapshot_, request_.changes); !backed) {
        return std::unexpected(std::move(backed.error()));
      }
      if (auto noted = journal_->before_write(request_.changes); !noted) {
        return std::unexpected(std::move(noted.error()));
      }
      if (auto applied = apply(request_.changes); !applied) {
        return std::unexpected(std::move(applied.error()));
      }
    }
    auto context = new_execution_context(root_, request_.locale);
    if (!context) return std::unexpected(std::move(context.error()));
    context->timeout = request_.command_timeout;
    // Each name is entered with no value at all, which differs from an empty string, in the
    // context that the verification commands run with.
    for (std::string_view name : kProviderKeyVariables) {
      context->env.emplace_back(std::string(name), std::nullopt);
    }
    while (true) {
      if (stop_.stop_requested()) return fail(cancelled_cycle());
      auto report = run_verification(*context, reporter_, attempt_, limit_, stop_);
      if (!report) return std::unexpected(std::move(report.error()));
      // A cancel during the checks wins over their result: a passing report is still rolled back,
      // and a failing one does not cost a model call.
      if (stop_.stop_requested()) return fail(cancelled_cycle());
      if (report->passed) {
        // Kept from here on: a kill now must not roll the passing changes back.
        journal_->end();
        if (auto discarded = discard_workspace_snapshot(snapshot_); !discarded) {
          return std::unexpected(std::move(discarded.error()));
        }
        reporter_->send(CycleStageEvent{CycleStage::Completed, attempt_, limit_});
        // kept_ holds the targets whose fixes were dropped for the user's edits; the rollback exit
        // below reports the wider list from roll_back() instead.
        return outcome(std::move(*report), "", false,
                       std::vector<std::string>(kept_.begin(), kept_.end()));
      }
      std::string last_error =
          failure_output_text(report->stdout, report->stderr, context->max_output_chars);
      // attempt_ counts the repairs begun, so with a limit of 3 the checks run at most four times:
      // on the requested changes (attempt 0) and after repairs 1, 2 and 3.
      if (limit_ <= attempt_) {
        reporter_->send(CycleStageEvent{CycleStage::RollingBack, attempt_, limit_});
        auto kept = roll_back();
        if (!kept) return std::unexpected(std::move(kept.error()));
        reporter_->send(CycleStageEvent{CycleStage::Completed, attempt_, limit_});
        return outcome(std::move(*report), std::move(last_error), true, std::move(*kept));
      }
      if (auto repaired = repair(last_error); !repaired) {
        return std::unexpected(std::move(repaired.error()));
      }
    }
  }

  // The turn of every named file, waited for. The keys are the application's (the root as it was
  // given), so that the editor's saves of the same files meet them.
  std::vector<WriteTurns::Turn> wait_for_turns(std::vector<std::string> paths) const {
    return wait_for_workspace_turns(request_.write_turns.get(), request_.workspace_root,
                                    std::move(paths));
  }

  std::vector<WriteTurns::Turn> wait_for_turns(const std::vector<StagedChange>& changes) const {
    std::vector<std::string> paths;
    paths.reserve(changes.size());
    for (const StagedChange& change : changes) paths.push_back(change.path);
    return wait_for_turns(std::move(paths));
  }

  // What a rollback may write: every file the cycle wrote or removed.
  std::vector<std::string> rollback_paths() const {
    // The backups cover a write that failed: apply() fills touched_ and written_ only on success,
    // while the backup was recorded before it. The set drops paths found in more than one source.
    std::set<std::string> paths(touched_.begin(), touched_.end());
    for (const auto& [key, bytes] : written_) paths.insert(key);
    for (const auto& [path, bytes] : snapshot_.files.backups) paths.insert(path);
    return {paths.begin(), paths.end()};
  }

  Status apply(const std::vector<StagedChange>& changes) {
    auto applied = apply_staged_writes(root_, changes);
    if (!applied) return std::unexpected(std::move(applied.error()));
    for (const std::string& path : applied->written) touched_.insert(path);
    for (const std::string& path : applied->deleted) touched_.insert(path);
    for (const StagedChange& change : changes) {
      // The newest content must replace the older one. If a file written as "a" and repaired to
      // "b" were still noted as "a", the cycle's own "b" would look like an edit of the user. No
      // value stands for a deletion.
      written_.insert_or_assign(
          staging_key(change.path),
          change.delete_file ? std::nullopt : std::optional<std::string>(change.contents));
    }
    return ok();
  }

  // The fixes of files the user changed since the cycle last wrote them (or, for a file it has not
  // written, since the snapshot) are dropped: such a file is the user's from then on, never
  // repaired again and, judged from then on against the snapshot alone, never rolled back.
  Result<std::vector<StagedChange>> without_user_files(std::vector<StagedChange> staged) {
    std::vector<StagedChange> writable;
    for (StagedChange& change : staged) {
      const std::string key = staging_key(change.path);
      // A file given up earlier is not looked at again. Its path stays in touched_, so it remains
      // in the outcome's files and in the context of later repairs.
      if (!kept_.contains(key)) {
        auto changed = changed_by_user(root_, manifest_, written_, key);
        if (!changed) return std::unexpected(std::move(changed.error()));
        if (*changed) {
          kept_.insert(key);
          written_.erase(key);
        }
      }
      // Asked again because the block above may just have added the key; a second edit of the same
      // file in this answer is then dropped too.
      if (!kept_.contains(key)) writable.push_back(std::move(change));
    }
    return writable;
  }

  // One round: show the model the touched files and the failure text, check its whole answer, then
  // write what is not the user's. An error at any step ends the cycle and leads to the rollback in
  // run().
  Status repair(const std::string& last_error) {
    ++attempt_;
    reporter_->send_pair(CycleStageEvent{CycleStage::AnalyzingFailure, attempt_, limit_},
                         CycleStageEvent{CycleStage::AutoHealing, attempt_, limit_});
    // The context is read from disk now, so it shows the files as they stand after earlier repairs
    // and any edits of the user.
    const std::vector<std::string> paths(touched_.begin(), touched_.end());
    const std::vector<FileContextEntry> context =
        collect_file_context(root_, paths, kContextFileChars);
    llm::ChatRequest prompt = build_edit_prompt(request_.instruction, request_.locale,
                                                request_.model, context, last_error);
    apply_model_settings(prompt, request_.settings);
    auto response = chat_(std::move(prompt));
    if (!response) return std::unexpected(std::move(response.error()));
    // A cancel during the model call discards the answer before any of it is written.
    if (stop_.stop_requested()) return fail(cancelled_cycle());
    auto reply = parse_edit_response(response->content, response->raw.value());
    if (!reply) return std::unexpected(std::move(reply.error()));
    std::vector<StagedChange> staged;
    for (const FileEdit& edit : reply->wire.edits) {
      // All edits are checked before the first is written, so one refused path rejects the whole
      // fix rather than leaving part of it applied.
      if (auto target = check_model_write_path(root_, edit.path); !target) {
        return std::unexpected(std::move(target.error()));
      }
      const std::string key = staging_key(edit.path);
      for (const FileContextEntry& entry : context) {
        // The model saw only the start of this file; its whole-file text would drop the tail.
        if (entry.truncated && staging_key(entry.path) == key) {
          return fail("refusing a fix of a file whose context was cut: " + edit.path);
        }
      }
      staged.push_back({edit.path, edit.contents, edit.operation == FileEditOperation::Delete});
    }
    // The look for the user's changes and the write, in one turn of the files.
    const std::vector<WriteTurns::Turn> held = wait_for_turns(staged);
    auto writable = without_user_files(std::move(staged));
    if (!writable) return std::unexpected(std::move(writable.error()));
    // A file this fix is the first to touch gets its backup now; one recorded earlier keeps its
    // first bytes, so a rollback returns to the state before the cycle and not to an earlier
    // repair.
    if (auto backed = backup_files_for_snapshot(snapshot_, *writable); !backed) return backed;
    if (auto noted = journal_->before_write(*writable); !noted) return noted;
    if (auto applied = apply(*writable); !applied) return applied;
    // Also reached when all edits were dropped as the user's: the attempt stays counted and the
    // checks run again.
    summaries_.push_back(reply->wire.summary);
    return ok();
  }

  // Only what the cycle wrote goes back; the files the user changed meanwhile stay as they are
  // and are named.
  Result<std::vector<std::string>> roll_back() {
    // The turns are held until the restore is done, so no save that takes them can land between
    // the look for user changes and the writing back.
    const std::vector<WriteTurns::Turn> held = wait_for_turns(rollback_paths());
    auto kept = collect_user_changes(root_, manifest_, written_);
    if (!kept) return std::unexpected(std::move(kept.error()));
    std::set<std::string> names;
    for (const auto& entry : *kept) names.insert(entry.first);
    // Must precede the restore, which would otherwise overwrite the user's versions with the
    // backups.
    leave_out_of_rollback(snapshot_, names);
    if (auto restored = rollback_workspace_snapshot(snapshot_); !restored) {
      rollback_failed_ = true;
      return std::unexpected(std::move(restored.error()));
    }
    return std::vector<std::string>(names.begin(), names.end());
  }

  // Both paths return an error, unlike running out of attempts, which yields an outcome with
  // rolled_back set. If the rollback fails too, the first cause stays in front: "the cycle was
  // cancelled; the rollback failed: …".
  Result<CycleOutcome> fail_with_rollback(Error error) {
    if (auto kept = roll_back(); !kept) {
      return fail(error.message() + "; the rollback failed: " + kept.error().message());
    }
    return fail(std::move(error));
  }

  // files is taken from touched_ even after a rollback, so it tells what had been written and not
  // what is still changed.
  CycleOutcome outcome(VerificationReport report, std::string last_error, bool rolled_back,
                       std::vector<std::string> kept) const {
    return CycleOutcome{std::vector<std::string>(touched_.begin(), touched_.end()),
                        std::move(report),
                        summaries_,
                        std::move(last_error),
                        attempt_,
                        rolled_back,
                        std::move(kept)};
  }

  // Only a reference: the callable must outlive the cycle.
  const ChatOnce& chat_;
  CycleRequest request_;
  std::shared_ptr<SharedCycleReporter> reporter_;
  std::stop_token stop_;
  // The resolved root, used for file access; the turns use the root as given in request_.
  std::filesystem::path root_;
  std::uint32_t limit_ = 0;
  std::uint32_t attempt_ = 0;
  WorkspaceSnapshot snapshot_;
  // Empty until begin() has succeeded, which run() ensures before anything dereferences it.
  std::optional<CycleJournal> journal_;
  bool rollback_failed_ = false;
  WorkspaceManifest manifest_;
  std::set<std::string> touched_;
  CycleWrites written_;
  std::set<std::string> kept_;  // targets the user changed since the cycle wrote them
  std::vector<std::string> summaries_;
};

}  // namespace

Status backup_files_for_snapshot(WorkspaceSnapshot& snapshot,
                                 std::span<const StagedChange> changes) {
  return record_files_before_change(snapshot, changes);
}

Status backup_files_for_snapshot(WorkspaceSnapshot& snapshot,
                                 const std::vector<std::string>& paths) {
  // The empty contents only fill the record; this function writes none of them to the files.
  std::vector<StagedChange> changes;
  for (const std::string& path : paths) changes.push_back({path, "", false});
  return record_files_before_change(snapshot, changes);
}

Result<CycleOutcome> run_apply_verify_cycle_with(const ChatOnce& chat, CycleRequest request,
                                                 std::unique_ptr<CycleEventSink> reporter,
                                                 std::stop_token stop) {
  // The sink becomes shared because the verification's output forwarding needs a handle to it as
  // well. The cycle runs to its end within this call, so the reference to chat stays valid.
  Cycle cycle(chat, std::move(request), std::make_shared<SharedCycleReporter>(std::move(reporter)),
              stop);
  return cycle.run();
}

}  // namespace vy
