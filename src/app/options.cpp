/*
 * Turns the command-line words into an Options record and then checks that the files and folders
 * it names exist. parse_options walks the words once, left to right: words not starting with "--"
 * and everything after a lone "--" become the command tail, and each value option takes the next
 * word as its value. When an option is given twice, the later value replaces the earlier one.
 * check_paths runs afterwards on the filled record and only asks the file system; it never opens
 * or reads the files.
 */
#include "app/options.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/host.h"

namespace veldra::app {

namespace {

// The whole text must be a decimal integer from low to high. "12x" fails the end check, an empty
// text fails on ec, and "-3" parses but fails the range check for --scale. out changes only on
// success.
bool parse_number(const std::string& text, int low, int high, int& out) {
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || value < low || value > high) return false;
  out = value;
  return true;
}

// A screenshot names its format by its extension.
bool check_image_name(const std::string& option, const std::string& file, std::string& error) {
  // Run right after --screenshot takes its value, so a bad name is refused before any later option
  // is read.
  if (platform::image_format_of(file) != platform::ImageFormat::Unknown) return true;
  error = option + " " + file + ": the name must end in .png or .pbm";
  return false;
}

}  // namespace

const char* usage_text() {
  return "usage: veldra [OPTIONS] [--] [COMMAND TAIL...]\n"
         "  --headless            no window or sound; input from --keys; exit status 3\n"
         "                        when the program waits and the script is used up\n"
         "  --keys FILE           key script typed after the command tail\n"
         "  --screenshot FILE     at the end, the screen as FILE.png or FILE.pbm\n"
         "  --dump-page FILE      at the end, the whole page as FILE.pbm\n"
         "  --sound-log FILE      one line per sound: blip, blop, say X\n"
         "  --adapter NAME        vga (default), vga-mono, ega, ega-mono, cga, herc, att\n"
         "  --conventional KB     free conventional memory (default 640)\n"
         "  --ems KB              free expanded memory, 0 for no driver (default 4096)\n"
         "  --drive X=DIR[:ro][:full=N]\n"
         "                        drive letter X is folder DIR (C: is the start folder);\n"
         "                        :ro write-protects it, :full=N fills it after N bytes\n"
         "  --printer PORT=PATH   LPT1..LPT3, COM1..COM3 to a file, or =|command\n"
         "  --scanner FILE        the paper in the scanner (PBM or PNG)\n"
         "  --open FILE           start with this picture on the page: any format\n"
         "                        VELDRA reads, or PNG/PBM (placed as FILE/READ does)\n"
         "  --scale N             window scale (default: fit the desktop)\n"
         "  --mute                no sound\n";
}

// A single-dash word such as "-h" does not start with "--", so it becomes a command-tail word, not
// an option. The error is set only on the paths that return false.
bool parse_options(const std::vector<std::string>& args, Options& o, std::string& error) {
  std::vector<std::string> tail;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // Words after "--" join the tail as they are, even ones that start with "--".
      tail.insert(tail.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (a.rfind("--", 0) != 0) {
      // Words of the command tail; options may stand before or after them.
      tail.push_back(a);
      continue;
    }
    // The lambda takes the next word whatever it is, so "--keys --mute" sets keys_file to
    // "--mute". It reports the missing value under the option's own name.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help") {
      o.help = true;
    } else if (a == "--mute") {
      o.mute = true;
    } else if (a == "--keys") {
      // The key script is only named here; main reads and parses it.
      if (!value(o.keys_file)) return false;
    } else if (a == "--screenshot") {
      if (!value(o.screenshot) || !check_image_name(a, o.screenshot, error)) return false;
    } else if (a == "--dump-page") {
      if (!value(o.dump_page)) return false;
      // The page can be far larger than any screen; it is only written as PBM.
      if (platform::image_format_of(o.dump_page) != platform::ImageFormat::Pbm) {
        error = "--dump-page " + o.dump_page + ": the page is written as PBM; the name must end in .pbm";
        return false;
      }
    } else if (a == "--sound-log") {
      if (!value(o.sound_log)) return false;
    } else if (a == "--scanner") {
      if (!value(o.scanner)) return false;
    } else if (a == "--open") {
      if (!value(o.open_file)) return false;
    } else if (a == "--adapter") {
      if (!value(v)) return false;
      if (!platform::parse_adapter(v, o.adapter)) {
        error = "unknown adapter '" + v + "'";
        return false;
      }
    } else if (a == "--conventional") {
      if (!value(v)) return false;
      if (!parse_number(v, 0, 1024, o.conventional_kb)) {
        error = "--conventional takes 0 to 1024 KB";
        return false;
      }
    } else if (a == "--ems") {
      if (!value(v)) return false;
      // The driver counts 16 KB pages in 16 bits; 32 MB was the LIM limit.
      if (!parse_number(v, 0, 32768, o.ems_kb)) {
        error = "--ems takes 0 to 32768 KB";
        return false;
      }
    } else if (a == "--scale") {
      if (!value(v)) return false;
      // When --scale is not given, scale keeps its default of 0, which the usage describes as
      // fitting the desktop.
      if (!parse_number(v, 1, 16, o.scale)) {
        error = "--scale takes 1 to 16";
        return false;
      }
    } else if (a == "--drive") {
      if (!value(v)) return false;
      // The shortest accepted value is a letter, '=' and one character, such as "D=x". The letter
      // is checked with isalpha on an unsigned char, which keeps negative chars away from it.
      if (v.size() < 3 || v[1] != '=' || !std::isalpha(static_cast<unsigned char>(v[0]))) {
        error = "--drive takes X=DIR[:ro][:full=N]";
        return false;
      }
      // The letter is upper-cased, so "d=" and "D=" share one entry, and a later --drive for the
      // same letter replaces the folder.
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
      std::string folder = v.substr(2);
      platform::DriveFaults faults;
      // Fault suffixes, from the end; a colon before anything else belongs to the folder.
      for (std::size_t colon; (colon = folder.rfind(':')) != std::string::npos;) {
        const std::string suffix = folder.substr(colon + 1);
        if (suffix == "ro") {
          faults.read_only = true;
        } else if (suffix.rfind("full=", 0) == 0) {
          std::uint64_t bytes = 0;
          const std::string number = suffix.substr(5);
          auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), bytes);
          // This refuses an empty number, a sign, trailing characters, and a value too big for 64
          // bits (from_chars then reports out of range).
          if (number.empty() || ec != std::errc() || ptr != number.data() + number.size()) {
            error = "--drive " + v + ": full= takes a number of bytes";
            return false;
          }
          faults.full_after = bytes;
        } else {
          break;
        }
        folder.resize(colon);
      }
      // This catches a value made only of suffixes, such as "D=:ro".
      if (folder.empty()) {
        error = "--drive takes X=DIR[:ro][:full=N]";
        return false;
      }
      o.drives[letter] = folder;
      // ":full=0" leaves full_after at zero, which this test treats as no fault. The erase drops
      // faults left by an earlier --drive for the same letter.
      if (faults.read_only || faults.full_after) o.drive_faults[letter] = faults;
      else o.drive_faults.erase(letter);
    } else if (a == "--printer") {
      if (!value(v)) return false;
      // With no '=' at all, eq is npos and port is the whole value; the test below then refuses
      // it.
      const std::size_t eq = v.find('=');
      std::string port = v.substr(0, eq);
      // Only the port name is upper-cased ("lpt1=" is accepted); the target keeps its case.
      for (char& c : port) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const bool known = port == "LPT1" || port == "LPT2" || port == "LPT3" || port == "COM1" ||
                         port == "COM2" || port == "COM3";
      // The target after '=' must be at least one character, which check_paths relies on when it
      // reads target.front().
      if (eq == std::string::npos || eq + 1 >= v.size() || !known) {
        error = "--printer takes PORT=PATH with PORT one of LPT1..LPT3, COM1..COM3";
        return false;
      }
      // A second --printer for the same port replaces the first target.
      o.ports[port] = v.substr(eq + 1);
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  // Tail words are joined with single spaces, whether they came before or after the options.
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (i) o.command_tail += ' ';
    o.command_tail += tail[i];
  }
  // For example, three 50-character words plus two spaces make 152 characters, which is refused.
  if (o.command_tail.size() > kCommandTailLimit) {
    error = "the command tail holds " + std::to_string(kCommandTailLimit) + " characters; this one has " +
            std::to_string(o.command_tail.size());
    return false;
  }
  return true;
}

// The error_code overloads never throw. When a status query fails, exists returns false, so such a
// path is reported as "there is no".
bool check_paths(const Options& o, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& [letter, folder] : o.drives) {
    const std::string option = std::string("--drive ") + letter + "=" + folder;
    if (!fs::exists(folder, ec)) {
      error = option + ": there is no " + folder;
      return false;
    }
    if (!fs::is_directory(folder, ec)) {
      error = option + ": " + folder + " is not a folder";
      return false;
    }
  }
  if (!o.scanner.empty()) {
    if (!fs::exists(o.scanner, ec)) {
      error = "--scanner " + o.scanner + ": there is no such file";
      return false;
    }
    // Any existing non-folder is accepted; whether it is a readable picture is not checked here.
    if (fs::is_directory(o.scanner, ec)) {
      error = "--scanner " + o.scanner + ": that is a folder, not a picture";
      return false;
    }
  }
  if (!o.open_file.empty()) {
    if (!fs::exists(o.open_file, ec)) {
      error = "--open " + o.open_file + ": there is no such file";
      return false;
    }
    if (fs::is_directory(o.open_file, ec)) {
      error = "--open " + o.open_file + ": that is a folder, not a picture";
      return false;
    }
  }
  for (const auto& [port, target] : o.ports) {
    // The target cannot be empty: parse_options refuses an empty target after '='.
    if (target.front() == '|') continue;  // a command, started when the port is opened
    // Only the folder is checked, since the file itself may not exist until the port is opened. A
    // bare file name has an empty parent, which means the current folder and is not checked.
    const fs::path folder = fs::path(target).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
      error = "--printer " + port + "=" + target + ": there is no folder " + folder.string();
      return false;
    }
  }
  return true;
}

}  // namespace veldra::app
