#pragma once
// The byte source and sink over a language server's pipes. Each owns its descriptor.

#include <stop_token>

#include "core/lsp/jsonrpc.h"
#include "core/support/unique_fd.h"

namespace vy::lsp {

// Reads a (non-blocking) pipe, waiting with poll; a stop request ends the stream like its end.
class PipeSource final : public ByteSource {
 public:
  explicit PipeSource(UniqueFd fd) : fd_(std::move(fd)) {}
  Result<std::size_t> read_some(char* data, std::size_t size) override;
  // The reading job's token; set before the first read.
  void watch(std::stop_token stop) { stop_ = std::move(stop); }

 private:
  UniqueFd fd_;
  std::stop_token stop_;
};

// Writes a blocking pipe; a closed reader end is the error "Broken pipe".
class PipeSink final : public ByteSink {
 public:
  explicit PipeSink(UniqueFd fd) : fd_(std::move(fd)) {}
  Status write_all(const char* data, std::size_t size) override;

 private:
  UniqueFd fd_;
};

// A close-on-exec duplicate of the descriptor (none on failure).
UniqueFd duplicate_fd(int fd);

}  // namespace vy::lsp
