// Wrapping by grapheme clusters and White_Space.

#include "app/components/text_editing/text_wrap.h"

#include <algorithm>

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

}  // namespace

std::vector<std::size_t> wrap_line_starts(std::string_view text, float element_width,
                                          WrapMeasure& measure) {
  if (text.empty()) return {0};
  const float wrap_width = std::max(element_width, kMinimumWrapWidth);
  const std::vector<std::size_t> boundaries = grapheme_boundaries(text);
  std::vector<std::size_t> starts;
  std::size_t cluster = 0;  // index into boundaries of the next cluster's start
  std::size_t line_start = 0;
  while (line_start < text.size()) {
    std::optional<std::size_t> break_point;
    std::size_t line_end = text.size();
    for (std::size_t k = cluster; k + 1 < boundaries.size(); ++k) {
      const std::size_t g_start = boundaries[k];
      const std::size_t g_end = boundaries[k + 1];
      if (is_white_space_cluster(text.substr(g_start, g_end - g_start))) break_point = g_end;
      if (k > cluster && overflows(measure, line_start, g_end, wrap_width)) {
        line_end = break_point ? *break_point : g_start;
        break;
      }
    }
    starts.push_back(line_start);
    line_start = line_end;
    cluster = static_cast<std::size_t>(
        std::lower_bound(boundaries.begin(), boundaries.end(), line_start) - boundaries.begin());
  }
  return starts;
}

}  // namespace vy::app
