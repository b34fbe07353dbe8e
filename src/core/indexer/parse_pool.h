#pragma once
// Parsing many files at once: a few long-lived jobs on the blocking pool take the next file from a
// shared index and queue its outcome; the calling thread takes whatever is queued in one go, so
// that it can apply a whole batch under one write lock.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/code_model/file_probe.h"
#include "core/graph/apply_parsed_file.h"
#include "core/indexer/parse_file.h"
#include "core/runtime/runtime.h"
#include "core/support/result.h"

namespace vy {

// Outcomes ready at once, in the order they were finished.
using OutcomeBatch = std::vector<FileParseOutcome>;

// Parses `paths` with `workers` jobs and hands every outcome to `consume` on the calling thread; a
// file that cannot be stat'ed, read or parsed comes as a bare File node's outcome (logged). With
// `files`, imports are resolved in the jobs against those files. At most a few batches' worth of
// outcomes wait at any time. Fails with "index build cancelled" when stop is requested and with
// "index worker panicked" when the runtime drops a job; either way no job is running on return.
Status parse_files(Runtime& runtime, const std::filesystem::path& root,
                   const std::vector<std::string>& paths, size_t workers,
                   const IndexOptions& options, const FileProbe* files, std::stop_token stop,
                   const std::function<void(OutcomeBatch&)>& consume);

}  // namespace vy
