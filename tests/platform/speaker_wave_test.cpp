// The speaker's samples, which the window and the web page both play: the
// length of a sound, the square wave's period, the fades at its ends, and a
// phase that runs on from one tone to the next.

#include "platform/speaker_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace veldra::platform {
namespace {

constexpr int kRate = 48000;

// The sign changes of the samples, where the wave crosses zero upwards or
// downwards.
std::vector<std::size_t> crossings(const std::vector<float>& samples) {
  std::vector<std::size_t> at;
  for (std::size_t i = 1; i < samples.size(); ++i)
    if ((samples[i - 1] < 0) != (samples[i] < 0)) at.push_back(i);
  return at;
}

TEST(SpeakerWave, ToneLastsItsTimeAndHasItsPeriod) {
  SpeakerWave wave;
  wave.begin(kRate);
  wave.tone(1000.0, 0.1);
  const std::vector<float> samples = wave.finish();
  EXPECT_EQ(samples.size(), 4800u);
  const auto at = crossings(samples);
  ASSERT_GE(at.size(), 10u);
  // 1000 Hz at 48000 samples a second: a crossing every 24 samples.
  for (std::size_t i = 2; i + 1 < at.size(); ++i) EXPECT_NEAR(static_cast<double>(at[i] - at[i - 1]), 24.0, 1.0);
  EXPECT_TRUE(wave.empty()) << "finish hands the samples over";
}

TEST(SpeakerWave, FadesInAndOutAndStaysWithinTheVolume) {
  SpeakerWave wave;
  wave.begin(kRate);
  wave.tone(500.0, 0.05);
  const std::vector<float> samples = wave.finish();
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.front(), 0.0f);
  EXPECT_EQ(samples.back(), 0.0f);
  float loudest = 0;
  for (float s : samples) loudest = std::max(loudest, std::fabs(s));
  EXPECT_GT(loudest, 0.1f);
  EXPECT_LE(loudest, 0.2f + 1e-6f);
}

TEST(SpeakerWave, PiecesShorterThanASampleAddUp) {
  SpeakerWave wave;
  wave.begin(kRate);
  // A third of a sample, three thousand times: a thousand samples.
  for (int i = 0; i < 3000; ++i) wave.tone(440.0, 1.0 / (3.0 * kRate));
  EXPECT_NEAR(static_cast<double>(wave.finish().size()), 1000.0, 1.0);
}

TEST(SpeakerWave, StatesAreHeldAtTheirRate) {
  SpeakerWave wave;
  wave.begin(kRate);
  const std::vector<std::uint8_t> states = {1, 1, 0, 0, 1, 1, 0, 0};
  wave.states(states, 8000.0);  // six samples each
  const std::vector<float> samples = wave.finish();
  EXPECT_EQ(samples.size(), 48u);
  EXPECT_GT(samples[10], 0.0f);
  EXPECT_LT(samples[22], 0.0f);
}

TEST(SpeakerWave, TheNextSoundStartsAfresh) {
  SpeakerWave first;
  first.begin(kRate);
  first.tone(700.0, 0.013);
  first.finish();
  first.begin(kRate);
  first.tone(900.0, 0.02);
  SpeakerWave fresh;
  fresh.begin(kRate);
  fresh.tone(900.0, 0.02);
  EXPECT_EQ(first.finish(), fresh.finish()) << "the phase and the filter of the last sound are gone";
}

}  // namespace
}  // namespace veldra::platform
