#pragma once
// Command-line options of the program. Everything that does not start with
// "--" (or follows a lone "--") is the command tail, played as keys.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/video.h"

namespace veldra::app {

struct Options {
  bool headless = false;
  bool help = false;
  std::string keys_file;
  std::string screenshot;
  std::string dump_page;
  std::string sound_log;
  platform::Adapter adapter = platform::Adapter::Vga;
  int conventional_kb = 640;
  int ems_kb = 4096;
  std::map<char, std::string> drives;       // drive letter -> host folder
  std::map<char, platform::DriveFaults> drive_faults;  // :ro, :full=N of --drive
  std::map<std::string, std::string> ports; // LPT1.. COM3 -> file or |command
  std::string scanner;
  std::string open_file;                    // --open: a picture on the page at start
  int scale = 0;
  bool mute = false;
  std::string command_tail;
};

// DOS keeps the command tail in 127 bytes.
constexpr std::size_t kCommandTailLimit = 127;

// False with a message when an option is unknown or its value is unusable.
bool parse_options(const std::vector<std::string>& args, Options& options, std::string& error);
// False with a message when a folder or file the options name is not there:
// a drive's folder, the scanner's paper, the folder of a printer file.
bool check_paths(const Options& options, std::string& error);
const char* usage_text();

}  // namespace veldra::app
