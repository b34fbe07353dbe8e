// Wrapping by grapheme clusters and White_Space.

#include "app/components/text_editing/text_wrap.h"

#include <algorithm>
#include <vector>

#include "core/support/unicode.h"

namespace vy::app {
namespace {

bool is_white_space_cluster(std::string_view cluster) {
  for (std::size_t at = 0; at < cluster.size();) {
    const DecodedChar decoded = decode_utf8_at(cluster, at);
    if (!decoded.valid || !is_white_space(decoded.code)) return false;
    at += decoded.length;
  }
  return true;
}

// Whether text[start, end) is wider than the wrap width, measuring only when the estimate cannot
// decide.
bool overflows(WrapMeasure& measure, std::size_t start, std::size_t end, float wrap_width) {
  const std::optional<float> estimate = measure.estimated_width(start, end);
  if (estimate && *estimate + measure.estimate_tolerance() <= wrap_width) return false;
  return measure.width(start, end) > wrap_width;
}

// The grapheme cluster boundaries of the text from a cluster's start on, worked out a chunk at a
// time as far as they are asked for, so a wrap of a few lines costs what those lines hold.
class ClusterCursor {
 public:
  ClusterCursor(std::string_view text, std::size_t from) : text_(text), bounds_{from} {}

  // Whether boundary k (counted from `from`) exists.
  bool has(std::size_t k) {
    while (k >= bounds_.size() && !done_) extend();
    return k < bounds_.size();
  }
  std::size_t at(std::size_t k) const { return bounds_[k]; }
  // The index of the first boundary at or after the offset.
  std::size_t index_of(std::size_t offset) {
    while (bounds_.back() < offset && !done_) extend();
    return static_cast<std::size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), offset) -
                                    bounds_.begin());
  }

 private:
  void extend() {
    const std::size_t start = bounds_.back();
    for (std::size_t chunk = kChunkBytes;; chunk *= 2) {
      std::size_t end = std::min(text_.size(), start + chunk);
      while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
      const std::vector<std::size_t> part = grapheme_boundaries(text_.substr(start, end - start));
      // The chunk's own end is no boundary of the text unless it is the text's end: the cluster
      // it cuts is worked out again with the next chunk.
      const std::size_t usable = end == text_.size() ? part.size() : part.size() - 1;
      if (usable <= 1 && end < text_.size()) continue;  // one cluster longer than the chunk
      for (std::size_t i = 1; i < usable; ++i) bounds_.push_back(start + part[i]);
      done_ = end == text_.size();
      return;
    }
  }

  static constexpr std::size_t kChunkBytes = 4096;
  std::string_view text_;
  std::vector<std::size_t> bounds_;
  bool done_ = false;
};

}  // namespace

std::vector<std::size_t> wrap_line_starts(std::string_view text, float element_width,
                                          WrapMeasure& measure) {
  if (text.empty()) return {0};
  return wrap_line_starts_from(text, element_width, measure, 0).starts;
}

ResumedWrap wrap_line_starts_from(std::string_view text, float element_width, WrapMeasure& measure,
                                  std::size_t from, const std::function<bool(std::size_t)>& known) {
  ResumedWrap out;
  if (from >= text.size()) {
    out.starts.push_back(from);
    return out;
  }
  const float wrap_width = std::max(element_width, kMinimumWrapWidth);
  ClusterCursor clusters(text, from);
  std::size_t cluster = 0;  // index of the next cluster's start
  std::size_t line_start = from;
  while (line_start < text.size()) {
    if (line_start != from && known && known(line_start)) {
      out.known_from = line_start;
      return out;
    }
    std::optional<std::size_t> break_point;
    std::size_t line_end = text.size();
    for (std::size_t k = cluster; clusters.has(k + 1); ++k) {
      const std::size_t g_start = clusters.at(k);
      const std::size_t g_end = clusters.at(k + 1);
      if (is_white_space_cluster(text.substr(g_start, g_end - g_start))) break_point = g_end;
      if (k > cluster && overflows(measure, line_start, g_end, wrap_width)) {
        line_end = break_point ? *break_point : g_start;
        break;
      }
    }
    out.starts.push_back(line_start);
    line_start = line_end;
    cluster = clusters.index_of(line_start);
  }
  return out;
}

}  // namespace vy::app
