#pragma once
// The one way to the credential store: a serial job queue. Reads, writes and deletes run on the
// queue's own thread, one at a time and in call order, so no caller waits on D-Bus (the Secret
// Service may prompt, or never answer at all). Every call has a time limit counted from when it was
// queued: a call that has not answered by then is answered with an error, and the store is asked to
// abandon it. Answers arrive on the queue's threads, never on the caller's, each exactly once.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/state/credential_store.h"
#include "core/support/result.h"

namespace vy::app {

inline constexpr std::chrono::milliseconds kCredentialTimeLimit{5000};

class CredentialQueue {
 public:
  using ReadDone = std::function<void(Result<std::optional<std::string>>)>;
  using WriteDone = std::function<void(Status)>;

  explicit CredentialQueue(std::shared_ptr<CredentialStore> store,
                           std::chrono::milliseconds time_limit = kCredentialTimeLimit);
  // Answers every call still queued with an error and asks the running one to give up; does not
  // wait for it.
  ~CredentialQueue();
  CredentialQueue(const CredentialQueue&) = delete;
  CredentialQueue& operator=(const CredentialQueue&) = delete;

  // The secret of the entry, nullopt when there is none (CredentialStore::read_secret).
  void read(std::string account, ReadDone done);
  void write(std::string account, std::string secret, WriteDone done);
  // A missing entry is no error.
  void remove(std::string account, WriteDone done);

  // Whether the store keeps secrets beyond this process; known once it has answered a call.
  bool durable() const;
  std::chrono::milliseconds time_limit() const;

  // Every call made so far has been answered and no answer is still being delivered (an answer may
  // make further calls). A call answered by its time limit may still be running in the store.
  bool idle() const;
  // Blocks until idle() (tests, and the test hook that closes the window once secrets are settled).
  void wait_until_idle() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace vy::app
