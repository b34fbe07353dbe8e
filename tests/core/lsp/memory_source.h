/*
 * Feeds a fixed text to code that reads a ByteSource and records what code writes to a ByteSink,
 * so framed messages can be tested in memory.
 */
#pragma once
// A byte source over a text, handing out at most `chunk` bytes per read.

#include <algorithm>
#include <cstring>
#include <string>

#include "core/lsp/jsonrpc.h"

namespace vy::lsp::testing {

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string bytes, std::size_t chunk = 1 << 20)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  Result<std::size_t> read_some(char* data, std::size_t size) override {
    // With 10 bytes, a chunk of 4 and a larger buffer, successive reads give 4, 4, 2 and then 0 at
    // the end.
    const std::size_t take = std::min({size, chunk_, bytes_.size() - at_});
    std::memcpy(data, bytes_.data() + at_, take);
    at_ += take;
    return take;
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

class MemorySink final : public ByteSink {
 public:
  Status write_all(const char* data, std::size_t size) override {
    // One entry per call keeps the write boundaries, which all() joins away.
    writes.emplace_back(data, size);
    return ok();
  }
  std::string all() const {
    std::string out;
    for (const auto& w : writes) out += w;
    return out;
  }
  std::vector<std::string> writes;
};

inline std::string frame(std::string_view body) {
  // The length counts bytes, so "é" in UTF-8 adds 2.
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

}  // namespace vy::lsp::testing
