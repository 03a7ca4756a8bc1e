// The blip, the blop and the spoken letters and digits.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../support/rig.h"

namespace veldra {
namespace {

using test_support::PlayedSound;
using test_support::RecordingSpeaker;

// One sweep to check: its first and last tone, the step between tones, and how many tones it
// plays.
struct SweepCase {
  const char* name;
  int first_hz;
  int last_hz;
  int step_hz;
  std::size_t tones;
};

class Sweeps : public ::testing::TestWithParam<SweepCase> {};

TEST_P(Sweeps, PlayEveryToneFromStartToEnd) {
  // The name chooses which sweep to play and is also the name the speaker must record.
  const SweepCase c = GetParam();
  RecordingSpeaker speaker;
  core::ConfigRecord config;
  ui::Sound sound(speaker, config);
  // Any name other than blip plays blop.
  if (std::string(c.name) == "blip")
    sound.blip();
  else
    sound.blop();

  // The sweep must be recorded as one sound holding all its tones, not one sound per tone.
  ASSERT_EQ(speaker.sounds.size(), 1u);
  const PlayedSound& played = speaker.sounds[0];
  EXPECT_EQ(played.name, c.name);
  ASSERT_EQ(played.tone_hz.size(), c.tones);
  for (std::size_t i = 0; i < c.tones; ++i) {
    // The timer plays 1193182 Hz divided by a whole divisor.
    const int wanted = c.first_hz + static_cast<int>(i) * c.step_hz;
    EXPECT_NEAR(played.tone_hz[i], wanted, 0.5) << "tone " << i;
  }
  // Checked on its own so a sweep that stops short of its end frequency is named plainly.
  EXPECT_NEAR(played.tone_hz.back(), c.last_hz, 0.5);
  // Every tone lasts the same number of its own periods.
  const double periods = played.tone_hz[0] * played.tone_seconds[0];
  for (std::size_t i = 1; i < c.tones; ++i)
    EXPECT_NEAR(played.tone_hz[i] * played.tone_seconds[i], periods, 0.01) << "tone " << i;
}

// The third argument names each instance after its sound, so results read
// Sounds/Sweeps.PlayEveryToneFromStartToEnd/blip.
INSTANTIATE_TEST_SUITE_P(Sounds, Sweeps,
                         ::testing::Values(SweepCase{"blip", 240, 750, 30, 18}, SweepCase{"blop", 630, 150, -30, 17}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Sound, SweepTonesEndExactlyOnTheEndFrequency) {
  // The counts follow from the range: (750 - 240) / 30 + 1 = 18 and (150 - 630) / -30 + 1 = 17.
  EXPECT_EQ(ui::Sound::sweep_tones(240, 750, 30).back(), 750);
  EXPECT_EQ(ui::Sound::sweep_tones(630, 150, -30).back(), 150);
  EXPECT_EQ(ui::Sound::sweep_tones(240, 750, 30).size(), 18u);
  EXPECT_EQ(ui::Sound::sweep_tones(630, 150, -30).size(), 17u);
}

TEST(Sound, BlipOffSilencesBlipAndBlopButNotSpeech) {
  RecordingSpeaker speaker;
  core::ConfigRecord config;
  // kBlipOff at 1 mutes both sweeps; kTalkOff at 0 turns speech on.
  config.set_byte(core::ConfigRecord::kBlipOff, 1);
  config.set_byte(core::ConfigRecord::kTalkOff, 0);
  ui::Sound sound(speaker, config);
  sound.blip();
  sound.blop();
  EXPECT_TRUE(speaker.sounds.empty());
  sound.say('K');
  EXPECT_EQ(speaker.names(), std::vector<std::string>{"say K"});

  // The same Sound object is expected to follow the changed setting without being rebuilt.
  config.set_byte(core::ConfigRecord::kBlipOff, 0);
  sound.blip();
  sound.blop();
  EXPECT_EQ(speaker.names(), (std::vector<std::string>{"say K", "blip", "blop"}));
}

TEST(Sound, TalkIsOffByDefault) {
  RecordingSpeaker speaker;
  // A fresh record has talk off, so nothing is spoken for a letter, a digit or a lowercase letter.
  core::ConfigRecord config;
  ui::Sound sound(speaker, config);
  for (char c : std::string("A1z")) sound.say(c);
  EXPECT_TRUE(speaker.sounds.empty());
}

TEST(Sound, SayingALetterPlaysItsSampleSevenStatesAByte) {
  RecordingSpeaker speaker;
  core::ConfigRecord config;
  config.set_byte(core::ConfigRecord::kTalkOff, 0);
  ui::Sound sound(speaker, config);
  sound.say('a');

  ASSERT_EQ(speaker.sounds.size(), 1u);
  const PlayedSound& played = speaker.sounds[0];
  EXPECT_EQ(played.name, "say A");
  // The sample for A has 214 bytes and each gives seven states, 1498 in all.
  ASSERT_EQ(played.states.size(), 214u * 7);
  // About 5800 states a second, within 100 either way.
  EXPECT_NEAR(played.states_per_second, 5800, 100);
  // Bits 6 down to 0 of each byte, in order; bit 7 is not played.
  const auto sample = sound.sample('A');
  for (std::size_t i = 0; i < sample.size(); ++i)
    for (int bit = 0; bit < 7; ++bit)
      ASSERT_EQ(played.states[i * 7 + static_cast<std::size_t>(bit)], (sample[i] >> (6 - bit)) & 1)
          << "byte " << i << " bit " << 6 - bit;
}

TEST(Sound, OnlyLettersAndDigitsAreSpoken) {
  RecordingSpeaker speaker;
  core::ConfigRecord config;
  config.set_byte(core::ConfigRecord::kTalkOff, 0);
  ui::Sound sound(speaker, config);
  // Punctuation, a space, DEL and a byte above 127 all produce nothing.
  for (char c : std::string("! .~/-\x7f\x80")) sound.say(c);
  EXPECT_TRUE(speaker.sounds.empty());
  sound.say('7');
  sound.say('q');
  // Names use the uppercase letter, so q is recorded as say Q.
  EXPECT_EQ(speaker.names(), (std::vector<std::string>{"say 7", "say Q"}));
}

TEST(Sound, ThirtySixSamplesOfTheRightLengths) {
  RecordingSpeaker speaker;
  core::ConfigRecord config;
  ui::Sound sound(speaker, config);
  const std::string characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (char c : characters) {
    const auto sample = sound.sample(c);
    // Every sample lies between 116 and 231 bytes long.
    EXPECT_GE(sample.size(), 116u) << c;
    EXPECT_LE(sample.size(), 231u) << c;
    // Every byte has bit 7 set, the bit that say leaves out.
    for (std::uint8_t byte : sample) ASSERT_GE(byte, 0x80) << "sample " << c;
  }
  const std::pair<char, std::size_t> known[] = {{'A', 214}, {'B', 175}, {'F', 116},
                                                {'Q', 173}, {'0', 229}, {'9', 222}};
  for (auto [c, length] : known) EXPECT_EQ(sound.sample(c).size(), length) << c;
  // A lowercase letter gives the same sample as its uppercase form.
  EXPECT_EQ(sound.sample('f').size(), 116u);
  // Characters other than letters and digits have empty samples.
  EXPECT_TRUE(sound.sample('!').empty());
  EXPECT_TRUE(sound.sample(' ').empty());
}

}  // namespace
}  // namespace veldra
