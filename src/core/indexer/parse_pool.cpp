#include "core/indexer/parse_pool.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "core/indexer/parse_gate.h"

namespace fs = std::filesystem;

namespace vy {

namespace {

// The source text the jobs parse at once (a file larger than this is parsed alone): room for a
// large file beside the small ones, and trees of about a dozen megabytes at most in flight.
constexpr size_t kTextInFlight = size_t{384} << 10;

// Outcomes queued before the consumer is woken, and the most that may wait. Most files parse in a
// fraction of a millisecond, so waking the consumer for each would cost a context switch per file,
// and a short queue would stall every job whenever the consumer is not scheduled at once; queued
// outcomes are facts only (their trees are gone), so a few hundred weigh little.
constexpr size_t kOutcomesPerWake = 32;
constexpr size_t kQueuedOutcomes = 256;

// A file the gate had no room for when its job came to it.
struct Deferred {
  size_t index = 0;
  uintmax_t size = 0;
};

struct PoolState {
  std::mutex mutex;
  std::condition_variable_any ready;  // outcomes queued, or a worker ended
  std::condition_variable room;       // the queue has room again, or the pool is closing
  OutcomeBatch queue;
  size_t active = 0;
  bool closing = false;
  std::atomic<size_t> next{0};
  // Parsed once the gate has room, before further files; a job waits in the gate only for the
  // files deferred when none are left to hand out.
  std::deque<Deferred> deferred;
  ParseGate gate{kTextInFlight};
  IndexOptions options;  // the caller's, with the gate
};

// Ends a worker exactly once: when its job has run, or when the runtime drops the job unrun.
class WorkerTicket {
 public:
  explicit WorkerTicket(std::shared_ptr<PoolState> state) : state_(std::move(state)) {}
  WorkerTicket(const WorkerTicket&) = delete;
  WorkerTicket& operator=(const WorkerTicket&) = delete;
  ~WorkerTicket() { end(); }

  void end() {
    if (ended_) return;
    ended_ = true;
    {
      std::lock_guard lock(state_->mutex);
      --state_->active;
    }
    state_->ready.notify_all();
  }

 private:
  std::shared_ptr<PoolState> state_;
  bool ended_ = false;
};

}  // namespace

Status parse_files(Runtime& runtime, const fs::path& root, const std::vector<std::string>& paths,
                   size_t workers, const IndexOptions& options, const FileProbe* files,
                   std::stop_token stop, const std::function<void(OutcomeBatch&)>& consume) {
  if (paths.empty()) return ok();
  auto state = std::make_shared<PoolState>();
  workers = std::max<size_t>(1, std::min(workers, paths.size()));
  state->active = workers;
  state->options = options;
  state->options.gate = &state->gate;
  for (size_t w = 0; w < workers; ++w) {
    auto ticket = std::make_shared<WorkerTicket>(state);
    runtime.spawn_blocking([state, ticket, &root, &paths, files](std::stop_token) {
      for (;;) {
        size_t i = 0;
        bool wait_for_room = false;
        {
          std::lock_guard lock(state->mutex);
          if (state->closing) break;
          std::deque<Deferred>& deferred = state->deferred;
          if (!deferred.empty() && state->gate.has_room_for(deferred.front().size)) {
            i = deferred.front().index;
            deferred.pop_front();
          } else if (i = state->next++; i >= paths.size()) {
            if (deferred.empty()) break;
            i = deferred.front().index;
            deferred.pop_front();
            wait_for_room = true;
          }
        }
        const fs::path path = paths[i];
        std::optional<Result<FileParseOutcome>> parsed;
        if (wait_for_room) {
          parsed = parse_file_task(root, path, state->options, files);
        } else {
          // A file that does not fit beside those in flight waits while this job goes on with the
          // next: waiting for the room would idle the job for as long as the larger parse takes.
          uintmax_t size = 0;
          parsed = parse_file_task_if_room(root, path, state->gate, state->options, files, size);
          if (!parsed) {
            std::lock_guard lock(state->mutex);
            state->deferred.push_back({i, size});
            continue;
          }
        }
        FileParseOutcome outcome = outcome_or_bare(root, path, std::move(*parsed));
        std::unique_lock lock(state->mutex);
        state->room.wait(lock,
                         [&] { return state->closing || state->queue.size() < kQueuedOutcomes; });
        if (state->closing) break;
        state->queue.push_back(std::move(outcome));
        // Once every file is handed out, each outcome may be the last the consumer waits for.
        const bool wake =
            state->queue.size() == kOutcomesPerWake || state->next.load() >= paths.size();
        lock.unlock();
        if (wake) state->ready.notify_all();
      }
      ticket->end();
    });
  }

  // The jobs read `paths`, `root` and `files`: none may run once this returns.
  auto close = [&] {
    std::unique_lock lock(state->mutex);
    state->closing = true;
    state->room.notify_all();
    state->ready.wait(lock, [&] { return state->active == 0; });
  };

  size_t consumed = 0;
  OutcomeBatch batch;
  while (consumed < paths.size()) {
    {
      std::unique_lock lock(state->mutex);
      bool woke = state->ready.wait(lock, stop, [&] {
        return state->queue.size() >= kOutcomesPerWake ||
               (!state->queue.empty() && state->next.load() >= paths.size()) || state->active == 0;
      });
      // A stop wins even when an outcome is already waiting: a cancelled build never completes.
      if (!woke || stop.stop_requested()) {
        lock.unlock();
        close();
        return fail("index build cancelled");
      }
      if (state->queue.empty()) {
        // Every worker ended with files left: the runtime dropped a job.
        lock.unlock();
        close();
        return fail(Error("index worker panicked", Error("parse job was dropped")));
      }
      batch.swap(state->queue);
    }
    // Workers wait for room only on a full queue.
    if (batch.size() >= kQueuedOutcomes) state->room.notify_all();
    consumed += batch.size();
    consume(batch);
    batch.clear();
  }
  close();
  return ok();
}

}  // namespace vy
