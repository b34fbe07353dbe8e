#pragma once
// The lock a writer of a user's file holds from its look at the file to its last byte, so that two
// writers of one file never mix, whichever name each reached it by and in whichever process of the
// program each runs (two windows on one folder): the second one to come finds the file as the
// first left it.
//
// It is an advisory lock (flock) on the file itself, so every name of it (a hard link, a symbolic
// link, a linked folder on the way) meets the same lock, and a kill frees it. A lock held for
// longer than any write of the program takes is another program's: after half a minute the writer
// goes on without it rather than wait for good. Inside one process
// the lock is counted per thread: a writer that holds it may call another that takes it again.
// A file replaced by a rename while a writer waited is locked anew under its new identity.
//
//   FileWriteLock held = lock_file_for_write(path);   // waits for any other writer of the file
//   ...look at the file, write it...                  // the lock ends when `held` goes

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vy {

class FileWriteLock {
 public:
  // Holds nothing.
  FileWriteLock() = default;
  FileWriteLock(FileWriteLock&& other) noexcept;
  FileWriteLock& operator=(FileWriteLock&& other) noexcept;
  FileWriteLock(const FileWriteLock&) = delete;
  FileWriteLock& operator=(const FileWriteLock&) = delete;
  ~FileWriteLock();

  // False when no regular file was there to lock.
  bool held() const { return held_; }

 private:
  friend FileWriteLock lock_file_at(int folder, const char* name, bool follow_links);
  void release();

  bool held_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Waits for the lock of the file at `path` (links followed). Nothing is held when no regular file
// is there (a file about to be made), or it cannot be opened.
FileWriteLock lock_file_for_write(const std::filesystem::path& path);

// The same for the entry `name` of the folder open as `folder`; a link there is not followed.
FileWriteLock lock_file_for_write_at(int folder, const std::string& name);

}  // namespace vy
