/*
 * Turns speaker commands into float samples at one rate: begin resets the rate, filter and running
 * state, tone and states append samples through one shared one-pole low-pass, and finish hands
 * back the samples scaled and faded, leaving the buffer empty while phase, carry and filter level
 * run on.
 */
#include "platform/speaker_wave.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veldra::platform {

namespace {

// Loud enough to hear, gentle on headphones.
constexpr double kVolume = 0.2;
// The corner of the low-pass that rounds the square edges a little.
constexpr double kSmoothingHz = 7000.0;
// Fades at both ends of a sound, so it starts and stops without a click.
constexpr double kFadeSeconds = 0.001;

}  // namespace

void SpeakerWave::begin(int rate) {
  m_rate = rate > 0 ? rate : 44100;
  // At 44100 samples a second, 1 - exp(-2π·7000/44100) is about 0.63, so each sample moves about
  // 63% of the way to the new level.
  m_smoothing = 1.0 - std::exp(-2.0 * std::numbers::pi * kSmoothingHz / m_rate);
  m_samples.clear();
  m_phase = 0.0;
  m_carry = 0.0;
  m_filtered = 0.0;
}

void SpeakerWave::tone(double hertz, double seconds) {
  if (seconds <= 0.0) return;
  // A fraction of a sample is kept for the next piece: 0.0001 s at 44100 is 4.41, so 4 samples now
  // and 0.41 carried, and many short pieces never drift.
  const double exact = seconds * m_rate + m_carry;
  const auto count = static_cast<long>(std::floor(exact));
  m_carry = exact - static_cast<double>(count);
  // At zero or negative frequency the phase stands still and the filter settles towards silence.
  const double step = hertz > 0.0 ? hertz / m_rate : 0.0;
  for (long i = 0; i < count; ++i) {
    const double level = hertz > 0.0 ? (m_phase < 0.5 ? 1.0 : -1.0) : 0.0;
    m_filtered += m_smoothing * (level - m_filtered);
    m_samples.push_back(static_cast<float>(m_filtered));
    m_phase += step;
    m_phase -= std::floor(m_phase);
  }
}

void SpeakerWave::hold(double level, double seconds) {
  const double exact = seconds * m_rate + m_carry;
  const auto count = static_cast<long>(std::floor(exact));
  m_carry = exact - static_cast<double>(count);
  for (long i = 0; i < count; ++i) {
    m_filtered += m_smoothing * (level - m_filtered);
    m_samples.push_back(static_cast<float>(m_filtered));
  }
}

void SpeakerWave::states(const std::vector<std::uint8_t>& states, double per_second) {
  if (per_second <= 0.0) return;
  const double each = 1.0 / per_second;
  for (std::uint8_t state : states) hold(state ? 1.0 : -1.0, each);
}

std::vector<float> SpeakerWave::finish() {
  std::vector<float> out;
  out.swap(m_samples);
  const std::size_t count = out.size();
  // At 44100 each fade is 44 samples, but never more than half the sound, so the ramps never
  // overlap; the first and last samples get gain 0.
  const auto fade = std::min(count / 2, static_cast<std::size_t>(kFadeSeconds * m_rate));
  for (std::size_t i = 0; i < count; ++i) {
    double gain = kVolume;
    if (fade > 0 && i < fade) gain *= static_cast<double>(i) / static_cast<double>(fade);
    if (fade > 0 && count - 1 - i < fade) gain *= static_cast<double>(count - 1 - i) / static_cast<double>(fade);
    out[i] = static_cast<float>(std::clamp(out[i] * gain, -1.0, 1.0));
  }
  return out;
}

}  // namespace veldra::platform
