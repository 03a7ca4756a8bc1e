#pragma once
// The sound the PC speaker makes, as samples for a sound card: square waves
// whose phase runs on from tone to tone (as the timer's output does when
// only its divisor changes), one-bit sample states, a gentle low-pass that
// rounds the edges, and short fades at both ends so a sound starts and stops
// without a click. The window (SDL audio) and the web page (WebAudio) play
// the same samples.

#include <cstdint>
#include <vector>

namespace veldra::platform {

class SpeakerWave {
 public:
  // Starts a sound at `rate` samples a second.
  void begin(int rate);
  void tone(double hertz, double seconds);
  void states(const std::vector<std::uint8_t>& states, double per_second);
  // The sound so far, faded in and out, at the playing volume (-1..1); the
  // wave is empty afterwards.
  std::vector<float> finish();
  bool empty() const { return m_samples.empty(); }
  int rate() const { return m_rate; }

 private:
  // Appends a level (-1 or +1) held for the given time, through the filter.
  void hold(double level, double seconds);

  int m_rate = 44100;
  double m_smoothing = 1.0;  // one-pole low-pass coefficient
  std::vector<float> m_samples;
  double m_phase = 0.0;  // cycles of the running square wave
  double m_carry = 0.0;  // fraction of a sample owed to the next piece
  double m_filtered = 0.0;
};

}  // namespace veldra::platform
