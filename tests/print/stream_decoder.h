#pragma once
// Reads printer byte streams back into dots, the way each printer language
// defines its commands: escape sequences are parsed with their parameters,
// graphics data is taken by the counts the commands give and turned into
// pin rows. Written for the tests, apart from the drivers: it knows the
// printer languages, not the encoders.
//
// The result is a list of graphics passes. A dot-matrix pass is one graphics
// command: `pins` rows of dots across its columns, printed at paper line
// `line` (the line feeds seen before it). A laser raster row is a pass of one
// pin.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace veldra::test::printstream {

struct Pass {
  int line = 0;                  // paper lines fed before this pass
  int pins = 0;
  int columns = 0;
  std::string command;           // the graphics command, e.g. "ESC K", "ESC * 3", "FS Z"
  std::vector<std::uint8_t> dot; // pins x columns, row by row, 1 = dot

  bool at(int pin, int column) const { return dot[static_cast<std::size_t>(pin) * columns + column] != 0; }
  void set(int pin, int column, bool v) { dot[static_cast<std::size_t>(pin) * columns + column] = v ? 1 : 0; }
};

struct Decoded {
  std::vector<Pass> passes;
  std::vector<std::string> settings;  // non-graphics commands in order, e.g. "ESC 3 24", "PCL *t300R"
  std::string ending;                 // what closed the job, e.g. "CR LF", "ETX STX RS", "PCL *rB &l0O"
  int line_feeds = 0;
  int carriage_returns = 0;
};

struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

namespace detail {

class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& s) : m_s(s) {}
  bool done() const { return m_p >= m_s.size(); }
  std::size_t pos() const { return m_p; }
  std::uint8_t peek(std::size_t ahead = 0) const {
    if (m_p + ahead >= m_s.size()) throw DecodeError("stream ends inside a command at " + std::to_string(m_p));
    return m_s[m_p + ahead];
  }
  std::uint8_t next() {
    const std::uint8_t b = peek();
    ++m_p;
    return b;
  }
  void expect(std::uint8_t b, const char* what) {
    const std::uint8_t got = next();
    if (got != b) throw DecodeError(std::string("expected ") + what + " at " + std::to_string(m_p - 1));
  }
  int count16() {
    const int lo = next();
    return lo | (next() << 8);
  }
  int digits(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint8_t c = next();
      if (c < '0' || c > '9') throw DecodeError("digit expected at " + std::to_string(m_p - 1));
      v = v * 10 + (c - '0');
    }
    return v;
  }
  // Decimal digits up to (and eating) the separator.
  long long number_until(std::uint8_t separator) {
    long long v = 0;
    int n = 0;
    for (;;) {
      const std::uint8_t c = next();
      if (c == separator) break;
      if (c < '0' || c > '9') throw DecodeError("number expected at " + std::to_string(m_p - 1));
      v = v * 10 + (c - '0');
      ++n;
    }
    if (n == 0) throw DecodeError("empty number");
    return v;
  }

 private:
  const std::vector<std::uint8_t>& m_s;
  std::size_t m_p = 0;
};

inline Pass new_pass(int line, int pins, int columns, std::string command) {
  Pass p;
  p.line = line;
  p.pins = pins;
  p.columns = columns;
  p.command = std::move(command);
  p.dot.assign(static_cast<std::size_t>(pins) * columns, 0);
  return p;
}

// One column byte of a pin printer: pins first_pin .. first_pin + npins - 1
// from bit 7 downwards (msb_is_top) or from bit 0 upwards.
inline void put_column(Pass& p, int column, std::uint8_t b, int first_pin, int npins, bool msb_is_top) {
  for (int r = 0; r < npins; ++r) {
    const int bit = msb_is_top ? (7 - r) : r;
    p.set(first_pin + r, column, (b >> bit) & 1);
  }
}

}  // namespace detail

// ESC/P style printers: BJ80, ESC K, PROPRT, GEMINI and NEC (and netpbm's
// pbmtoepson output). ESC * m n, ESC K/L/Z/y/z n: 8-pin columns, bit 7 the top
// pin. FS Z n: 24-pin columns of three bytes. ESC 3 n / ESC A n: line
// spacing. ESC @: reset. CR, LF, FF.
inline Decoded decode_escp(const std::vector<std::uint8_t>& s) {
  using namespace detail;
  Decoded d;
  Reader r(s);
  while (!r.done()) {
    const std::uint8_t b = r.next();
    if (b == 0x0D) {
      ++d.carriage_returns;
    } else if (b == 0x0A) {
      ++d.line_feeds;
    } else if (b == 0x0C) {
      d.settings.push_back("FF");
    } else if (b == 0x1B) {
      const std::uint8_t c = r.next();
      if (c == '3' || c == 'A') {
        d.settings.push_back(std::string("ESC ") + char(c) + " " + std::to_string(r.next()));
      } else if (c == '@') {
        d.settings.push_back("ESC @");
      } else if (c == '*' || c == 'K' || c == 'L' || c == 'Z' || c == 'y' || c == 'z') {
        std::string cmd = std::string("ESC ") + char(c);
        if (c == '*') cmd += " " + std::to_string(r.next());
        const int n = r.count16();
        Pass p = new_pass(d.line_feeds, 8, n, cmd);
        for (int x = 0; x < n; ++x) put_column(p, x, r.next(), 0, 8, true);
        d.passes.push_back(std::move(p));
      } else {
        throw DecodeError("unknown ESC " + std::to_string(c));
      }
    } else if (b == 0x1C) {
      r.expect('Z', "FS Z");
      const int n = r.count16();
      Pass p = new_pass(d.line_feeds, 24, n, "FS Z");
      for (int x = 0; x < n; ++x)
        for (int k = 0; k < 3; ++k) put_column(p, x, r.next(), 8 * k, 8, true);
      d.passes.push_back(std::move(p));
    } else {
      throw DecodeError("stray byte " + std::to_string(b) + " at " + std::to_string(r.pos() - 1));
    }
  }
  return d;
}

// C.Itoh 8510: ESC T16 (line spacing 16/144"), ESC N/E/Q/P (pitch), ESC S dddd
// then dddd columns, bit 0 the top pin.
inline Decoded decode_8510(const std::vector<std::uint8_t>& s) {
  using namespace detail;
  Decoded d;
  Reader r(s);
  while (!r.done()) {
    const std::uint8_t b = r.next();
    if (b == 0x0D) {
      ++d.carriage_returns;
    } else if (b == 0x0A) {
      ++d.line_feeds;
    } else if (b == 0x1B) {
      const std::uint8_t c = r.next();
      if (c == 'T') {
        d.settings.push_back("ESC T " + std::to_string(r.digits(2)));
      } else if (c == 'N' || c == 'E' || c == 'Q' || c == 'P') {
        d.settings.push_back(std::string("ESC ") + char(c));
      } else if (c == 'S') {
        const int n = r.digits(4);
        Pass p = new_pass(d.line_feeds, 8, n, "ESC S");
        for (int x = 0; x < n; ++x) put_column(p, x, r.next(), 0, 8, false);
        d.passes.push_back(std::move(p));
      } else {
        throw DecodeError("unknown ESC " + std::to_string(c));
      }
    } else {
      throw DecodeError("stray byte " + std::to_string(b));
    }
  }
  return d;
}

// Toshiba P321: ESC > , ESC L nn (line spacing), ESC ; dddd or ESC GS dddd
// then dddd columns of four bytes, six pins each with bit 5 the top one.
inline Decoded decode_toshiba(const std::vector<std::uint8_t>& s) {
  using namespace detail;
  Decoded d;
  Reader r(s);
  while (!r.done()) {
    const std::uint8_t b = r.next();
    if (b == 0x0D) {
      ++d.carriage_returns;
    } else if (b == 0x0A) {
      ++d.line_feeds;
    } else if (b == 0x1B) {
      const std::uint8_t c = r.next();
      if (c == '>') {
        d.settings.push_back("ESC >");
      } else if (c == 'L') {
        d.settings.push_back("ESC L " + std::to_string(r.digits(2)));
      } else if (c == ';' || c == 0x1D) {
        const int n = r.digits(4);
        Pass p = new_pass(d.line_feeds, 24, n, c == ';' ? "ESC ;" : "ESC GS");
        for (int x = 0; x < n; ++x) {
          for (int k = 0; k < 4; ++k) {
            const std::uint8_t v = r.next();
            for (int q = 0; q < 6; ++q) p.set(6 * k + q, x, (v >> (5 - q)) & 1);
          }
        }
        d.passes.push_back(std::move(p));
      } else {
        throw DecodeError("unknown ESC " + std::to_string(c));
      }
    } else {
      throw DecodeError("stray byte " + std::to_string(b));
    }
  }
  return d;
}

// Okidata ML92/93: FS ETX, then ETX SO opens a graphics line of `columns`
// data bytes (bit 0 the top pin) in which ETX ETX stands for 03; ETX STX
// leaves graphics. The printer has no count, so the columns of a line are
// given.
inline Decoded decode_oki(const std::vector<std::uint8_t>& s, int columns) {
  using namespace detail;
  Decoded d;
  Reader r(s);
  while (!r.done()) {
    const std::uint8_t b = r.next();
    if (b == 0x0D) {
      ++d.carriage_returns;
    } else if (b == 0x0A) {
      ++d.line_feeds;
    } else if (b == 0x1C) {
      r.expect(0x03, "FS ETX");
      d.settings.push_back("FS ETX");
    } else if (b == 0x03) {
      const std::uint8_t c = r.next();
      if (c == 0x0E) {
        Pass p = new_pass(d.line_feeds, 8, columns, "ETX SO");
        for (int x = 0; x < columns; ++x) {
          std::uint8_t v = r.next();
          if (v == 0x03) {
            if (r.next() != 0x03) throw DecodeError("lone ETX in graphics data");
          }
          put_column(p, x, v, 0, 8, false);
        }
        d.passes.push_back(std::move(p));
      } else if (c == 0x02) {
        r.expect(0x1E, "RS after ETX STX");
        d.ending = "ETX STX RS";
      } else {
        throw DecodeError("unknown ETX sequence");
      }
    } else {
      throw DecodeError("stray byte " + std::to_string(b));
    }
  }
  return d;
}

// Centronics 354: ESC % d selects the density; after a CR a graphics line
// of `columns` bytes follows, each 0x20 + six pins (bit 0 the top one); "2"
// ends graphics. The printer has no count, so the columns are given.
inline Decoded decode_centronics(const std::vector<std::uint8_t>& s, int columns) {
  using namespace detail;
  Decoded d;
  Reader r(s);
  bool graphics = false;
  while (!r.done()) {
    const std::uint8_t b = r.next();
    if (b == 0x1B) {
      r.expect('%', "ESC %");
      d.settings.push_back(std::string("ESC % ") + char(r.next()));
      graphics = true;
    } else if (b == 0x0D) {
      ++d.carriage_returns;
      if (!graphics) continue;
      // A line feed ends a band; a CR not followed by LF starts a line.
      if (!r.done() && r.peek() == 0x0A) continue;
      Pass p = new_pass(d.line_feeds, 6, columns, "CR");
      for (int x = 0; x < columns; ++x) {
        const std::uint8_t v = r.next();
        if (v < 0x20 || v > 0x5F) throw DecodeError("graphics byte outside 0x20..0x5F");
        put_column(p, x, static_cast<std::uint8_t>(v - 0x20), 0, 6, false);
      }
      d.passes.push_back(std::move(p));
    } else if (b == 0x0A) {
      ++d.line_feeds;
    } else if (b == '2' && graphics) {
      d.ending = "2";
      graphics = false;
    } else {
      throw DecodeError("stray byte " + std::to_string(b));
    }
  }
  return d;
}

// HP PCL: ESC E, and parameterised sequences ESC p g value term (several
// parameters of one group may be combined, lower-case letters continuing,
// the upper-case one ending). *t#R resolution, *r#A start graphics, *b#M
// compression (only 0), *b#W a raster row of # bytes, *rB end graphics,
// &l#O orientation, &l#E top margin. Each raster row is a pass of one pin.
inline Decoded decode_pcl(const std::vector<std::uint8_t>& s) {
  using namespace detail;
  Decoded d;
  Reader r(s);
  bool raster = false;
  int row = 0;
  while (!r.done()) {
    const std::uint8_t b = r.next();
    if (b == 0x0D) {
      ++d.carriage_returns;
      continue;
    }
    if (b != 0x1B) throw DecodeError("stray byte " + std::to_string(b));
    const std::uint8_t p = r.next();
    if (p == 'E') {
      d.settings.push_back("PCL E");
      continue;
    }
    if (p < 0x21 || p > 0x2F) throw DecodeError("not a parameterised sequence");
    const std::uint8_t g = r.next();
    for (;;) {
      std::string value;
      while (!r.done() && ((r.peek() >= '0' && r.peek() <= '9') || r.peek() == '+' || r.peek() == '-' ||
                           r.peek() == '.'))
        value += char(r.next());
      const std::uint8_t t = r.next();
      const bool last = t >= 0x40 && t <= 0x5E;
      const char term = static_cast<char>(last ? t : t - 0x20);
      const std::string name = std::string(1, char(p)) + char(g) + value + term;
      const long v = value.empty() ? 0 : std::stol(value);
      if (p == '*' && g == 'b' && term == 'W') {
        if (!raster) throw DecodeError("raster row outside graphics");
        Pass q = new_pass(row++, 1, static_cast<int>(8 * v), "PCL *bW");
        for (long x = 0; x < v; ++x) {
          const std::uint8_t byte = r.next();
          for (int bit = 0; bit < 8; ++bit) q.set(0, static_cast<int>(8 * x + bit), (byte >> (7 - bit)) & 1);
        }
        d.passes.push_back(std::move(q));
      } else if (p == '*' && g == 'b' && term == 'M') {
        if (v != 0) throw DecodeError("compressed raster rows are not read here");
        d.settings.push_back("PCL " + name);
      } else if (p == '*' && g == 'r' && term == 'A') {
        raster = true;
        d.settings.push_back("PCL " + name);
      } else if (p == '*' && g == 'r' && term == 'B') {
        raster = false;
        d.ending += (d.ending.empty() ? "PCL " : " ") + name;
      } else if (p == '&' && g == 'l' && term == 'O') {
        d.ending += (d.ending.empty() ? "PCL " : " ") + name;
      } else {
        d.settings.push_back("PCL " + name);
      }
      if (last) break;
    }
  }
  return d;
}

// Ricoh LP4080R: ESC DC2 G 3,pels,rows,density,,@ then rows x pels/8 bytes
// of raster, bit 7 the leftmost pel. Each row is a pass of one pin.
inline Decoded decode_ricoh(const std::vector<std::uint8_t>& s) {
  using namespace detail;
  Decoded d;
  Reader r(s);
  r.expect(0x1B, "ESC");
  r.expect(0x12, "DC2");
  r.expect('G', "G");
  const long long mode = r.number_until(',');
  const long long pels = r.number_until(',');
  const long long rows = r.number_until(',');
  const long long density = r.number_until(',');
  r.expect(',', ",");
  r.expect('@', "@");
  d.settings.push_back("RICOH G " + std::to_string(mode) + " " + std::to_string(pels) + " " +
                       std::to_string(rows) + " " + std::to_string(density));
  if (pels % 8 != 0) throw DecodeError("pel count not whole bytes");
  for (long long y = 0; y < rows; ++y) {
    Pass q = new_pass(static_cast<int>(y), 1, static_cast<int>(pels), "RICOH");
    for (long long x = 0; x < pels / 8; ++x) {
      const std::uint8_t byte = r.next();
      for (int bit = 0; bit < 8; ++bit) q.set(0, static_cast<int>(8 * x + bit), (byte >> (7 - bit)) & 1);
    }
    d.passes.push_back(std::move(q));
  }
  if (!r.done()) throw DecodeError("bytes after the raster");
  return d;
}

// Canon LBP-8A2 raster: ESC ; CSI total;width;dpi;.r then `total` bytes in
// rows of `width` bytes.
inline Decoded decode_canon(const std::vector<std::uint8_t>& s) {
  using namespace detail;
  Decoded d;
  Reader r(s);
  r.expect(0x1B, "ESC");
  r.expect(';', ";");
  r.expect(0x9B, "CSI");
  const long long total = r.number_until(';');
  const long long width = r.number_until(';');
  const long long dpi = r.number_until(';');
  r.expect('.', ".");
  r.expect('r', "r");
  d.settings.push_back("CANON " + std::to_string(total) + " " + std::to_string(width) + " " + std::to_string(dpi));
  if (width <= 0 || total % width != 0) throw DecodeError("total not whole rows");
  for (long long y = 0; y < total / width; ++y) {
    Pass q = new_pass(static_cast<int>(y), 1, static_cast<int>(8 * width), "CANON");
    for (long long x = 0; x < width; ++x) {
      const std::uint8_t byte = r.next();
      for (int bit = 0; bit < 8; ++bit) q.set(0, static_cast<int>(8 * x + bit), (byte >> (7 - bit)) & 1);
    }
    d.passes.push_back(std::move(q));
  }
  if (!r.done()) throw DecodeError("bytes after the raster");
  return d;
}

}  // namespace veldra::test::printstream
