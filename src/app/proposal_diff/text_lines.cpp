// Splitting texts into lines at LF and CR LF.

#include "app/proposal_diff/text_lines.h"

namespace vy::app {

std::vector<TextLine> split_text_lines(std::string_view text) {
  std::vector<TextLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back({text.substr(start), {}});
      break;
    }
    // The `lf > start` test keeps a text opening with LF from reading index -1. For "a\r\nb", lf
    // is 2 and end is 1, giving "a" with ending "\r\n".
    const std::size_t end = lf > start && text[lf - 1] == '\r' ? lf - 1 : lf;
    lines.push_back({text.substr(start, end - start), text.substr(end, lf + 1 - end)});
    start = lf + 1;
  }
  return lines;
}

}  // namespace vy::app
