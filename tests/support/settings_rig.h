#pragma once
// Helpers for the tests of the menu tree, the settings leaves, the
// configuration file, the page size leaves and the help screen: a scratch
// folder to run the program in, the program run as a child process, the
// program run inside the test with checks at chosen points of a key script,
// screen images read back as text, and the menu tree as the table in
// tests/fixtures/menu_tree.tsv lists it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/options.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/key_script.h"
#include "platform/video.h"
#include "ui/fonts.h"
#include "scratch_dir.h"

namespace veldra::test_support {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Files

inline std::vector<std::uint8_t> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------
// The configuration record as the program writes it when nothing was
// changed, built here field by field so that the tests do not take the
// defaults from the code they test.

constexpr std::size_t kRecordBytes = 1024;

inline std::vector<std::uint8_t> default_record() {
  std::vector<std::uint8_t> r(kRecordBytes, 0);
  r[0] = 'V';
  r[1] = 'D';
  r[2] = 'X';
  r[3] = 0x00;
  r[4] = 0x02;
  r[5] = 0x00;
  const std::string help = "HELP.VX";
  for (std::size_t i = 0; i < help.size(); ++i) r[15 + i] = static_cast<std::uint8_t>(help[i]);
  r[79] = 8;     // band height
  r[83] = 1;     // negative printing
  r[88] = 1;     // character scale, normal
  r[90] = 1;     // talk off
  r[91] = 128;   // page width in bytes
  r[836] = 1;    // one colour plane
  return r;
}

// The end-of-page marker: 64 chunks of 64 bytes, FFh 0Fh FFh 0Fh and 60
// bytes of a pattern that turns right by one bit from chunk to chunk.
inline std::vector<std::uint8_t> end_marker() {
  std::vector<std::uint8_t> bytes;
  std::uint8_t pattern = 0x0F;
  for (int chunk = 0; chunk < 64; ++chunk) {
    bytes.insert(bytes.end(), {0xFF, 0x0F, 0xFF, 0x0F});
    bytes.insert(bytes.end(), 60, pattern);
    pattern = static_cast<std::uint8_t>((pattern >> 1) | (pattern << 7));
  }
  return bytes;
}

inline std::uint16_t word_at(const std::vector<std::uint8_t>& r, std::size_t offset) {
  return static_cast<std::uint16_t>(r.at(offset) | (r.at(offset + 1) << 8));
}
inline void set_word(std::vector<std::uint8_t>& r, std::size_t offset, std::uint16_t value) {
  r.at(offset) = static_cast<std::uint8_t>(value);
  r.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

// Offsets where two records differ, for readable failure messages.
inline std::string record_differences(const std::vector<std::uint8_t>& expected,
                                      const std::vector<std::uint8_t>& actual) {
  std::ostringstream out;
  if (expected.size() != actual.size()) out << "size " << actual.size() << " instead of " << expected.size() << "; ";
  for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i)
    if (expected[i] != actual[i])
      out << "offset " << i << ": " << int(actual[i]) << " instead of " << int(expected[i]) << "; ";
  return out.str();
}

// ---------------------------------------------------------------------------
// The program as a child process

struct ProgramRun {
  int status = -1;     // exit status, or 128 + signal
  std::string output;  // what it wrote to stdout
  std::string errors;  // and to stderr
};

// Runs the program headless in `dir` (its drive C:) with the arguments
// given. A run that hangs is ended by an alarm after 30 seconds.
inline ProgramRun run_program(const fs::path& dir, const std::vector<std::string>& args) {
  const fs::path out = dir / ".stdout", err = dir / ".stderr";
  std::vector<std::string> argv_text = {VELDRA_BINARY, "--headless"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
    alarm(30);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ProgramRun run;
  int wstatus = 0;
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) return run;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.output = read_text(out);
  run.errors = read_text(err);
  return run;
}

// Runs the program with a key script written into `dir`.
inline ProgramRun run_script(const fs::path& dir, const std::string& script, std::vector<std::string> args = {}) {
  write_text(dir / "keys.txt", script);
  args.insert(args.begin(), {"--keys", (dir / "keys.txt").string()});
  return run_program(dir, args);
}

// ---------------------------------------------------------------------------
// The program inside the test, on a headless host. A key script token
// <Snap NAME> runs the check registered under NAME at that point, when the
// program waits for the next key.

class Console : public platform::Console {
 public:
  void write(const std::string& text) override { written += text; }
  std::string written;
};

class SoundNames : public platform::Speaker {
 public:
  void begin(const std::string& name) override { names.push_back(name); }
  void tone(double, double) override {}
  void states(const std::vector<std::uint8_t>&, double) override {}
  void end() override {}
  int count(std::string_view name) const {
    int n = 0;
    for (const auto& s : names) n += s == name;
    return n;
  }
  std::vector<std::string> names;
};

class ProgramInside {
 public:
  // C: is `drive_c`; by default no expanded memory and 640 KB.
  explicit ProgramInside(const fs::path& drive_c) {
    options.headless = true;
    options.ems_kb = 0;
    options.drives['C'] = drive_c.string();
  }

  void at(const std::string& name, std::function<void()> check) { m_checks[name] = std::move(check); }

  // Starts the program and types the script; returns 3 when the script was
  // used up while the program waited, else the program's exit status.
  int run(const std::string& script) {
    std::vector<platform::ScriptEvent> events;
    std::string error;
    if (!platform::parse_key_script(script, events, error)) {
      ADD_FAILURE() << "bad key script: " << error;
      return -1;
    }
    machine = std::make_unique<app::Machine>(options);
    host = std::make_unique<platform::HeadlessHost>(machine->keyboard, machine->mouse, std::move(events));
    host->on_snap([this](const std::string& name) {
      const auto it = m_checks.find(name);
      if (it == m_checks.end()) {
        ADD_FAILURE() << "no check named " << name;
        return;
      }
      it->second();
      ++checks_run;
    });
    app = std::make_unique<app::Application>(options, *machine, *host, sounds, console);
    try {
      return app->run();
    } catch (const platform::ScriptEnded&) {
      return 3;
    }
  }

  app::Options options;
  std::unique_ptr<app::Machine> machine;
  std::unique_ptr<platform::HeadlessHost> host;
  SoundNames sounds;
  Console console;
  std::unique_ptr<app::Application> app;
  int checks_run = 0;

 private:
  std::map<std::string, std::function<void()>> m_checks;
};

// ---------------------------------------------------------------------------
// Screen images

// A two-colour picture: lit pels (any colour but black on the screen, set
// bits of the page) are true.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;  // width / 8 bytes a row, lit bits set, leftmost pel in the top bit

  int row_bytes() const { return (width + 7) / 8; }
  std::uint8_t byte(int x_byte, int y) const {
    return bytes[static_cast<std::size_t>(y) * row_bytes() + x_byte];
  }
  bool lit(int x, int y) const { return (byte(x / 8, y) & (0x80 >> (x % 8))) != 0; }
};

// A PBM (P4) written by the program: PBM 1 is black, so a lit pel is a 0 bit.
inline std::optional<Bitmap> read_pbm(const fs::path& file) {
  const std::string data = read_text(file);
  std::istringstream in(data);
  std::string magic;
  Bitmap b;
  in >> magic >> b.width >> b.height;
  if (magic != "P4" || b.width <= 0 || b.height <= 0) return std::nullopt;
  in.get();  // the one blank after the height
  const std::size_t size = static_cast<std::size_t>(b.row_bytes()) * b.height;
  const std::size_t at = static_cast<std::size_t>(in.tellg());
  if (data.size() < at + size) return std::nullopt;
  b.bytes.resize(size);
  for (std::size_t i = 0; i < size; ++i) b.bytes[i] = static_cast<std::uint8_t>(~data[at + i]);
  if (b.width % 8)  // pad bits past the right edge are not pels
    for (int y = 0; y < b.height; ++y)
      b.bytes[static_cast<std::size_t>(y + 1) * b.row_bytes() - 1] &= static_cast<std::uint8_t>(0xFF00 >> (b.width % 8));
  return b;
}

inline Bitmap bitmap_of(const platform::ScreenImage& image) {
  Bitmap b;
  b.width = image.width;
  b.height = image.height;
  b.bytes.assign(static_cast<std::size_t>(b.row_bytes()) * b.height, 0);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const std::uint8_t* pel = &image.rgb[(static_cast<std::size_t>(y) * b.width + x) * 3];
      if (pel[0] || pel[1] || pel[2])
        b.bytes[static_cast<std::size_t>(y) * b.row_bytes() + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  return b;
}

// Text read back from a screen image with the built-in fonts: whole cells
// at byte-aligned pel columns, normal (lit glyph pels) or inverted.
class ScreenReader {
 public:
  explicit ScreenReader(Bitmap bitmap) : m_bitmap(std::move(bitmap)) {}

  const Bitmap& bitmap() const { return m_bitmap; }

  // The 8 pels from pel (x, y) rightwards as a byte, leftmost in the top bit.
  std::uint8_t pels(int x, int y) const {
    const int column = x / 8, shift = x % 8;
    const int high = m_bitmap.byte(column, y);
    const int low = column + 1 < m_bitmap.row_bytes() ? m_bitmap.byte(column + 1, y) : 0;
    return static_cast<std::uint8_t>(((high << 8) | low) >> (8 - shift));
  }

  // True when the cell at pel (x, y) shows character c. Rows below `rows`
  // (default: the whole glyph) are not compared.
  bool cell_is(int x, int y, std::uint8_t c, int font, bool inverted, int rows = -1) const {
    const int h = m_fonts.height(font);
    if (rows < 0 || rows > h) rows = h;
    if (x < 0 || x + 8 > m_bitmap.width || y < 0 || y + rows > m_bitmap.height) return false;
    const std::uint8_t* glyph = m_fonts.glyph(font, c);
    const std::uint8_t flip = inverted ? 0xFF : 0x00;
    for (int r = 0; r < rows; ++r)
      if ((pels(x, y + r) ^ flip) != glyph[r]) return false;
    return true;
  }

  enum class Ink { Normal, Inverted, Either };

  // The characters of `cells` cells from pel (x, y); '?' where no glyph
  // fits. Rows of the glyphs below `rows` are not compared.
  std::string read(int x, int y, int cells, int font = 0, Ink ink = Ink::Normal, int rows = -1) const {
    std::string out;
    for (int i = 0; i < cells; ++i) {
      const int cx = x + 8 * i;
      auto fits = [&](int c) {
        const auto ch = static_cast<std::uint8_t>(c);
        return (ink != Ink::Inverted && cell_is(cx, y, ch, font, false, rows)) ||
               (ink != Ink::Normal && cell_is(cx, y, ch, font, true, rows));
      };
      int found = -1;
      for (int c = 0x20; c < 0x100 && found < 0; ++c)
        if (fits(c)) found = c;
      for (int c = 0; c < 0x20 && found < 0; ++c)
        if (fits(c)) found = c;
      out.push_back(found < 0 ? '?' : static_cast<char>(found));
    }
    return out;
  }

  // True when the cells from pel (x, y) show the text.
  bool matches(int x, int y, std::string_view text, int font = 0, Ink ink = Ink::Normal, int rows = -1) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int cx = x + 8 * static_cast<int>(i);
      const auto ch = static_cast<std::uint8_t>(text[i]);
      if (!((ink != Ink::Inverted && cell_is(cx, y, ch, font, false, rows)) ||
            (ink != Ink::Normal && cell_is(cx, y, ch, font, true, rows))))
        return false;
    }
    return true;
  }
  // The text at (x, y) when it is `expected`, else what can be read there:
  // for EXPECT_EQ with a readable message.
  std::string text_at(int x, int y, std::string_view expected, int font = 0, Ink ink = Ink::Normal,
                      int rows = -1) const {
    if (matches(x, y, expected, font, ink, rows)) return std::string(expected);
    return read(x, y, static_cast<int>(expected.size()), font, ink, rows);
  }

  // True when each of the cells shows its character inverted.
  bool inverted(int x, int y, std::string_view text, int font = 0, int rows = -1) const {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!cell_is(x + 8 * static_cast<int>(i), y, static_cast<std::uint8_t>(text[i]), font, true, rows)) return false;
    return true;
  }

  // Where the text stands anywhere on the screen, drawn normal or inverted.
  struct Place {
    int x = -1, y = -1;
    bool inverted = false;
    explicit operator bool() const { return x >= 0; }
  };
  // Text may stand at any pel column (notice boxes need not be aligned).
  Place find(std::string_view text, int font = 0) const {
    const int h = m_fonts.height(font);
    const int cells = static_cast<int>(text.size());
    // Blanks match every dark stretch of the screen: look at the first
    // other character first.
    const int key = static_cast<int>(std::min(text.find_first_not_of(' '), text.size() - 1));
    for (int y = 0; y + h <= m_bitmap.height; ++y)
      for (int x = 0; x + 8 * cells <= m_bitmap.width; ++x)
        for (bool inverted : {false, true}) {
          if (!cell_is(x + 8 * key, y, static_cast<std::uint8_t>(text[key]), font, inverted)) continue;
          bool all = true;
          for (int i = 0; i < cells && all; ++i)
            all = cell_is(x + 8 * i, y, static_cast<std::uint8_t>(text[i]), font, inverted);
          if (all) return Place{x, y, inverted};
        }
    return Place{};
  }
  bool shows(std::string_view text, int font = 0) const { return static_cast<bool>(find(text, font)); }

 private:
  Bitmap m_bitmap;
  ui::Fonts m_fonts;
};

// ---------------------------------------------------------------------------
// The menu tree as listed in tests/fixtures/menu_tree.tsv

inline fs::path fixture_path(const std::string& name) {
  return fs::path(VELDRA_FIXTURES) / name;
}

struct TreeItem {
  std::string label;        // as shown, with the arrow character where it has one
  std::string description;
  std::string leads_to;     // "menu PATH", "setting", "leaf" or "not-installed"

  bool is_menu() const { return leads_to.rfind("menu ", 0) == 0; }
  std::string submenu() const { return is_menu() ? leads_to.substr(5) : std::string(); }
  // The label without padding and arrow: the name the item has in a path.
  std::string name() const {
    std::string s = label;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\x1A')) s.pop_back();
    return s;
  }
};

struct TreeMenu {
  std::string path;  // "" for the root
  std::vector<TreeItem> items;
};

class MenuTable {
 public:
  static const MenuTable& get() {
    static const MenuTable table(fixture_path("menu_tree.tsv"));
    return table;
  }

  const std::vector<TreeMenu>& menus() const { return m_menus; }
  const TreeMenu* menu(const std::string& path) const {
    for (const auto& m : m_menus)
      if (m.path == path) return &m;
    return nullptr;
  }

  // Every leaf (not a menu) as path, item, in table order.
  std::vector<std::pair<std::string, TreeItem>> leaves() const {
    std::vector<std::pair<std::string, TreeItem>> out;
    for (const auto& m : m_menus)
      for (const auto& item : m.items)
        if (!item.is_menu()) out.emplace_back(join(m.path, item.name()), item);
    return out;
  }

  static std::string join(const std::string& menu, const std::string& name) {
    return menu.empty() ? name : menu + "/" + name;
  }

  // Key script tokens that walk from the root menu, with its first item
  // highlighted, to the item at `path` and choose it: Right to each item,
  // Enter. Menus shared by several paths are followed as the path says.
  std::string keys_to(const std::string& path) const {
    std::string keys;
    std::string menu_path;  // the menu node being shown
    std::size_t start = 0;
    while (start <= path.size()) {
      const std::size_t slash = path.find('/', start);
      const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      const TreeMenu* m = menu(menu_path);
      if (!m) throw std::runtime_error("no menu " + menu_path + " on the way to " + path);
      std::size_t index = 0;
      while (index < m->items.size() && m->items[index].name() != name) ++index;
      if (index == m->items.size()) throw std::runtime_error("no item " + name + " on the way to " + path);
      for (std::size_t i = 0; i < index; ++i) keys += "<Right> ";
      keys += "<Enter> ";
      menu_path = m->items[index].submenu();
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return keys;
  }

 private:
  explicit MenuTable(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> cells;
      std::size_t start = 0;
      for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        cells.push_back(line.substr(start, tab - start));
      cells.push_back(line.substr(start));
      if (cells.size() != 4) throw std::runtime_error("bad fixture line: " + line);
      const std::string path = cells[0] == "-" ? "" : cells[0];
      if (m_menus.empty() || m_menus.back().path != path) m_menus.push_back({path, {}});
      std::string label = cells[1];
      const std::size_t arrow = label.find("\\x1A");
      if (arrow != std::string::npos) label.replace(arrow, 4, "\x1A");
      m_menus.back().items.push_back({label, cells[2], cells[3]});
    }
  }

  std::vector<TreeMenu> m_menus;
};

}  // namespace veldra::test_support
