#pragma once
// peak_rss_growth: runs `work` in a forked copy of the test process and reports how far its
// resident set grew above what it was at the fork (the peak, from VmHWM after the peak was reset),
// so a memory bound can be tested without the test process's own history in the figure. `work`
// must not use GoogleTest assertions (the child only reports a number); its text result, if any,
// comes back as `note`.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vy::test {

struct RssGrowth {
  std::size_t peak_growth_bytes = 0;
  std::string note;  // what `work` returned
};

// nullopt (with the reason in `error`) when the child could not be run or measured.
std::optional<RssGrowth> peak_rss_growth(const std::function<std::string()>& work,
                                         std::string* error = nullptr);

}  // namespace vy::test
