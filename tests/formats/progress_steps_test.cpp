#include "formats/frame/progress_steps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace veldra::formats {
namespace {

// Which reports step the indicator: a step at the first report that is the
// distance or more past the last step, counting from 0.
TEST(ProgressStepsTest, StepsWhenTheCountHasMovedTheDistance) {
  struct Case {
    const char* what;
    std::uint64_t every;
    std::vector<std::uint64_t> counts;
    std::vector<std::uint64_t> steps_at;
  };
  const Case cases[] = {
      {"lines, one at a time", 256, {}, {256, 512, 768}},
      {"bytes in uneven steps", 16384, {100, 16383, 16384, 16500, 32767, 32800, 49184, 65000, 70000}, {16384, 32800, 49184, 70000}},
      {"a count that starts far in", 16384, {40000, 40001, 56384}, {40000, 56384}},
      {"MacPaint's writer, every 64 lines", 64, {}, {64, 128, 192}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint64_t> counts = c.counts;
    if (counts.empty()) {
      for (std::uint64_t line = 1; line <= c.steps_at.back() + c.every - 1; ++line) counts.push_back(line);
    }
    std::vector<std::uint64_t> stepped;
    std::uint64_t now = 0;
    const std::function<void()> progress = [&] { stepped.push_back(now); };
    ProgressSteps steps(progress, c.every);
    for (std::uint64_t count : counts) {
      now = count;
      steps.reached(count);
    }
    EXPECT_EQ(stepped, c.steps_at);
  }
}

// Without a busy indicator nothing is called, and the distance to the next
// step is still kept.
TEST(ProgressStepsTest, AnEmptyIndicatorIsLeftAlone) {
  const std::function<void()> none;
  ProgressSteps steps(none, 100);
  EXPECT_EQ(steps.left(30), 70u);
  steps.reached(130);
  EXPECT_EQ(steps.left(130), 100u);
}

}  // namespace
}  // namespace veldra::formats
