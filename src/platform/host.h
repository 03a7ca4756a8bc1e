#pragma once
// The machine the program runs on, as a set of services, and the interface a
// back end (window or headless) implements to drive it.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/memory.h"
#include "platform/video.h"

namespace veldra::platform {

// Thrown by a headless back end when the program waits for input and the
// script has nothing left to type. Only the outermost level catches it.
struct ScriptEnded {};

// Thrown when the program is told to end from outside (an interrupt or
// termination signal): it ends as if it had quit.
struct EndRequested {};

// The PC speaker. A sound is a named sequence of tones or one-bit samples;
// every call returns when the sound has been played.
class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void begin(const std::string& name) = 0;
  // A square wave of the given frequency lasting the given time.
  virtual void tone(double hertz, double seconds) = 0;
  // Speaker states (0 or 1) played at a fixed rate.
  virtual void states(const std::vector<std::uint8_t>& states, double per_second) = 0;
  virtual void end() = 0;
};

// The front end's side of the machine: presenting the screen and taking
// input while the program waits.
class Host {
 public:
  virtual ~Host() = default;
  // The program has nothing to do until a key or mouse event arrives.
  // Returns when there may be input; a headless host types the next scripted
  // input here, or throws ScriptEnded when there is none left.
  virtual void wait_for_input() = 0;
  // One short step of a timed wait (a pause of about two seconds): present,
  // take events, let a little time pass.
  virtual void tick() = 0;
  // Takes pending events without waiting (long operations poll the keyboard).
  virtual void pump() = 0;
  // Shows display memory now (the busy indicator moved).
  virtual void present() = 0;
  // Seconds of the time of day, 0..59.
  virtual int clock_seconds() = 0;
  // True for the scripted back end without a window.
  virtual bool headless() const = 0;
};

// The picture file formats the program writes, told by the name's extension
// (in either case).
enum class ImageFormat { Unknown, Png, Pbm };
ImageFormat image_format_of(const std::string& path);

// Writes the screen image as PNG or PBM (a lit pel is white, PBM 0), as the
// name's extension says. Returns false with a message on failure or when the
// extension is neither.
bool write_screen_image(const ScreenImage& image, const std::string& path, std::string& error);

// Text written to the console (the farewell text at exit).
class Console {
 public:
  virtual ~Console() = default;
  virtual void write(const std::string& text) = 0;
};

}  // namespace veldra::platform
