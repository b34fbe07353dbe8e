#pragma once
// The terminal tabs of the execution panel (member terminal_tabs of the application state).

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vy::app {

struct TerminalLine {
  std::string text;         // one line without its line break
  std::uint8_t stream = 0;  // 0 normal output (echoed command included), 1 error output
  friend bool operator==(const TerminalLine&, const TerminalLine&) = default;
};

inline constexpr std::size_t kMaxTerminalLines = 2000;

// A tab's newest lines, oldest first, in a ring of kMaxTerminalLines: appending to a full tab
// overwrites the oldest line in place (its text buffer reused), so a chatty command costs constant
// time per line and bounded memory.
class TerminalLines {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TerminalLine;
    using difference_type = std::ptrdiff_t;
    using pointer = const TerminalLine*;
    using reference = const TerminalLine&;

    const_iterator() = default;
    reference operator*() const { return (*lines_)[index_]; }
    pointer operator->() const { return &(*lines_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++index_;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.index_ == b.index_;
    }

   private:
    friend class TerminalLines;
    const_iterator(const TerminalLines* lines, std::size_t index) : lines_(lines), index_(index) {}
    const TerminalLines* lines_ = nullptr;
    std::size_t index_ = 0;
  };

  std::size_t size() const { return ring_.size(); }
  bool empty() const { return ring_.empty(); }
  // The i-th line, oldest first.
  const TerminalLine& operator[](std::size_t i) const {
    return ring_[(oldest_ + i) % ring_.size()];
  }
  const TerminalLine& back() const { return (*this)[ring_.size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, ring_.size()); }

  void push_back(std::string_view text, std::uint8_t stream) {
    ++appended_;
    if (ring_.size() < kMaxTerminalLines) {
      ring_.push_back(TerminalLine{std::string(text), stream});
      return;
    }
    TerminalLine& slot = ring_[oldest_];
    slot.text.assign(text);
    slot.stream = stream;
    oldest_ = (oldest_ + 1) % ring_.size();
  }
  void clear() {
    ring_.clear();
    oldest_ = 0;
  }
  // Lines ever appended (kept or dropped): the terminal view follows new output by it.
  std::uint64_t appended() const { return appended_; }

  friend bool operator==(const TerminalLines& a, const TerminalLines& b) {
    if (a.size() != b.size() || a.appended_ != b.appended_) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  std::vector<TerminalLine> ring_;
  std::size_t oldest_ = 0;  // index of the oldest line once the ring is full
  std::uint64_t appended_ = 0;
};

struct TerminalTab {
  std::string title;
  TerminalLines lines;
  std::optional<std::string> last_command;
  std::optional<std::string> run_label;
  std::optional<std::string> run_cwd;
  std::optional<std::string> typed_command;
  std::uint64_t id = 0;
  std::uint64_t run_seq = 0;  // run token of the latest run; 0 for a tab that never ran
  bool custom_title = false;
  bool running = false;
  std::optional<bool> last_success;
  friend bool operator==(const TerminalTab&, const TerminalTab&) = default;
};

struct TerminalTabs {
  std::optional<std::uint64_t> active_tab_id;
  std::vector<TerminalTab> tabs;  // creation order
  std::uint64_t next_tab_id = 0;  // a new tab takes this, or 1 when it is 0
  friend bool operator==(const TerminalTabs&, const TerminalTabs&) = default;
};

}  // namespace vy::app
