#pragma once
// Acoustic feedback through the speaker: the blip (a rising sweep that
// confirms), the blop (a falling sweep that refuses) and the talking noise
// that says a letter or digit.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/config_record.h"
#include "core/feedback.h"
#include "platform/host.h"

namespace veldra::ui {

class Sound : public core::Feedback {
 public:
  static constexpr double kTimerHz = 1193182.0;
  // One busy-loop iteration of the original timing on a 4.77 MHz PC.
  static constexpr double kLoopSeconds = 3.6e-6;
  static constexpr double kSpeechStatesPerSecond = 5800.0;

  Sound(platform::Speaker& speaker, const core::ConfigRecord& config);

  void blip() override;
  void blop() override;
  void say(char c);

  // The recording for a letter or digit (empty for anything else), as the
  // bytes stored: seven speaker states a byte, ended by a blank.
  std::basic_string_view<std::uint8_t> sample(char c) const;
  // Frequencies of the tones of a sweep, in order.
  static std::vector<int> sweep_tones(int start_hz, int end_hz, int step_hz);

 private:
  void sweep(const char* name, int start_hz, int end_hz, int step_hz);

  platform::Speaker& m_speaker;
  const core::ConfigRecord& m_config;
  std::vector<std::basic_string_view<std::uint8_t>> m_samples;  // A..Z, 0..9
};

}  // namespace veldra::ui
