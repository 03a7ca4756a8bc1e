/*
 * Sound turns feedback into speaker calls, each skipped when the configuration record turns it
 * off: blip and blop play sweeps of short tones, and say plays a stored recording as on and off
 * speaker states. The constructor cuts the speech data at each blank byte into at most 36 views,
 * indexed A to Z then 0 to 9. Each sound sits between begin, named like "blip" or "say Q", and
 * end.
 */
#include "ui/sound.h"

#include <cctype>
#include <cstddef>

extern const unsigned char veldra_data_speech[];
extern const std::size_t veldra_data_speech_size;

namespace veldra::ui {

Sound::Sound(platform::Speaker& speaker, const core::ConfigRecord& config)
    : m_speaker(speaker), m_config(config) {
  // The recordings follow each other, each ended by a blank.
  std::size_t start = 0;
  for (std::size_t i = 0; i < veldra_data_speech_size && m_samples.size() < 36; ++i) {
    if (veldra_data_speech[i] == 0x20) {
      m_samples.emplace_back(veldra_data_speech + start, i - start);
      start = i + 1;
    }
  }
}

// Both ends are included and the loop stops only when f equals end_hz, so blip gives 240, 270,
// ..., 750, 18 tones.
std::vector<int> Sound::sweep_tones(int start_hz, int end_hz, int step_hz) {
  std::vector<int> tones;
  for (int f = start_hz;; f += step_hz) {
    tones.push_back(f);
    if (f == end_hz) break;
  }
  return tones;
}

void Sound::sweep(const char* name, int start_hz, int end_hz, int step_hz) {
  if (!m_config.tones_on()) return;
  m_speaker.begin(name);
  for (int f : sweep_tones(start_hz, end_hz, step_hz)) {
    // The timer divisor doubles as the length of the busy loop that holds
    // the tone, so every tone lasts about four of its own periods.
    const int divisor = static_cast<int>(kTimerHz) / f;
    m_speaker.tone(kTimerHz / divisor, divisor * kLoopSeconds);
  }
  m_speaker.end();
}

void Sound::blip() { sweep("blip", 240, 750, 30); }
void Sound::blop() { sweep("blop", 630, 150, -30); }

std::basic_string_view<std::uint8_t> Sound::sample(char c) const {
  const int u = std::toupper(static_cast<unsigned char>(c));
  std::size_t index;
  if (u >= 'A' && u <= 'Z')
    index = static_cast<std::size_t>(u - 'A');
  else if (u >= '0' && u <= '9')
    index = 26 + static_cast<std::size_t>(u - '0');
  else
    return {};
  return index < m_samples.size() ? m_samples[index] : std::basic_string_view<std::uint8_t>{};
}

void Sound::say(char c) {
  if (!m_config.voice_on()) return;
  const auto bytes = sample(c);
  if (bytes.empty()) return;
  std::vector<std::uint8_t> states;
  states.reserve(bytes.size() * 7);
  for (std::uint8_t byte : bytes)
    for (int bit = 6; bit >= 0; --bit) states.push_back((byte >> bit) & 1);
  const char name[] = {'s', 'a', 'y', ' ', static_cast<char>(std::toupper(static_cast<unsigned char>(c))), 0};
  m_speaker.begin(name);
  m_speaker.states(states, kSpeechStatesPerSecond);
  m_speaker.end();
}

}  // namespace veldra::ui
