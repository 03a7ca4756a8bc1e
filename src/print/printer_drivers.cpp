/*
 * Builds each printer model's byte stream from its table row and from sequences worked out per
 * job. The constructor clamps the density, looks up the model's DriverInfo, and fills the
 * job-start and band-start bytes from the width, height and density. The other members append
 * those stored bytes or fixed ones. encode_band turns the rows of a band into column bytes: it
 * gathers eight rows of one byte column into a 64-bit word and transposes that word as an 8 x 8
 * bit matrix, so each result byte is one pel column. encode_row covers the one-row laser case.
 */
#include "print/printer_drivers.h"

#include <array>
#include <cstring>

#include "core/byte_spans.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace veldra::print {

namespace {

// Control bytes spelled out in the sequences below. CSI is the one-byte 0x9B form, used by
// CanonLb's job start.
constexpr std::uint8_t CR = 0x0D, LF = 0x0A, ESC = 0x1B, FS = 0x1C, GS = 0x1D, RS = 0x1E,
                       ETX = 0x03, STX = 0x02, SO = 0x0E, DC2 = 0x12, CSI = 0x9B;

using E = ColumnEncoding;
using M = PrinterModel;

// Indexed by model number, so row n must hold model n. The fields are model, label, band height,
// rows read, encoding and dot matrix. Gemini, Oki and Centrx read 8 rows but move down only 6 or
// 7.
constexpr std::array<DriverInfo, kPrinterModels> kDrivers = {{
    {M::Bj80, "BJ80", 8, 8, E::Pins8TopBit7, true},
    {M::Hplj, "HPLJ", 1, 1, E::Raw, false},
    {M::Ricoh, "RICOH", 1, 1, E::Raw, false},
    {M::EscK, "ESC K", 8, 8, E::Pins8TopBit7, true},
    {M::Itoh8510, "8510", 8, 8, E::Pins8TopBit0, true},
    {M::CanonLb, "CANONLB", 1, 1, E::Raw, false},
    {M::Toshiba, "TOSHIBA", 24, 24, E::Pins24Bytes4x6, true},
    {M::Gemini, "GEMINI", 6, 8, E::Pins8TopBit7, true},
    {M::Oki, "OKI", 7, 8, E::Pins8TopBit0, true},
    {M::Centrx, "CENTRX", 6, 8, E::Pins8TopBit0, true},
    {M::Proprt, "PROPRT", 8, 8, E::Pins8TopBit7, true},
    {M::Nec, "NEC", 24, 24, E::Pins24Bytes3, true},
}};

// The density part of each sequence, by density index 0..5.
constexpr const char* kHpljDpi[6] = {"75", "100", "150", "300", "75", "75"};
constexpr char kRicohDigit[6] = {'1', '2', '3', '4', '4', '4'};
constexpr char kEscKLetter[6] = {'K', 'L', 'Z', 'Z', 'Z', 'Z'};  // ESC K and PROPRT
constexpr char k8510Letter[6] = {'N', 'E', 'Q', 'P', 'P', 'P'};
constexpr std::uint32_t kCanonDpi[6] = {75, 100, 150, 300, 300, 300};
constexpr std::uint8_t kToshibaCode[6] = {';', ';', GS, GS, GS, GS};
constexpr char kGeminiLetter[6] = {'K', 'L', 'y', 'z', 'z', 'z'};
constexpr char kCentrxDigit[6] = {'0', '1', '2', '2', '2', '2'};

void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void append(Bytes& out, const char* text) {
  out.insert(out.end(), text, text + std::strlen(text));
}
// Low byte first: 640 pels append 0x80, then 0x02.
void append_count16(Bytes& out, std::uint32_t n) {
  out.push_back(static_cast<std::uint8_t>(n & 0xFF));
  out.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
}

// Transposes an 8 x 8 bit matrix held as 8 bytes, the first in the top byte:
// afterwards byte j (from the top) holds in bit 7 - r what bit 7 - j of byte
// r held.
inline std::uint64_t transpose8(std::uint64_t x) {
  // Three delta swaps. Bits 7 apart swap within 2 x 2 blocks, then 2-bit pairs 14 apart swap
  // within 4 x 4 blocks, then nibbles 28 apart swap between the 4 x 4 quadrants.
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

// The 8 rows below `p` (stride w) of one byte column, top row in the top
// byte of the result.
inline std::uint64_t gather8(const std::uint8_t* p, std::size_t w) {
  std::uint64_t x = 0;
  // Each earlier row is shifted up eight more bits, so row 0 ends in bits 63..56.
  for (int r = 0; r < 8; ++r) x = (x << 8) | p[static_cast<std::size_t>(r) * w];
  return x;
}

// As gather8 but the top row in the bottom byte.
inline std::uint64_t gather8_reversed(const std::uint8_t* p, std::size_t w) {
  std::uint64_t x = 0;
  for (int r = 7; r >= 0; --r) x = (x << 8) | p[static_cast<std::size_t>(r) * w];
  return x;
}

inline void store8(std::uint8_t* out, std::uint64_t x) {
  // Writes the top byte first, matching byte_of(x, 0), so out[j] is pel column j.
  for (int j = 0; j < 8; ++j) out[j] = static_cast<std::uint8_t>(x >> (56 - 8 * j));
}

inline std::uint8_t byte_of(std::uint64_t x, int j) { return static_cast<std::uint8_t>(x >> (56 - 8 * j)); }

// dst[i] = ~src[i] for n bytes. The page row usually comes from main memory,
// so the loop is bound by its loads: 16-byte steps (SSE2 is part of every
// x86-64) keep more of them in flight than 8-byte words do.
inline void invert_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  std::size_t i = 0;
#if defined(__x86_64__)
  // XOR with this all-ones vector is a bytewise NOT. Each step makes two 16-byte loads. The tail
  // under 32 bytes, and the whole row on a build that is not x86-64, go through
  // core::invert_bytes.
  const __m128i ones = _mm_set1_epi32(-1);
  for (; i + 32 <= n; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(a, ones));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), _mm_xor_si128(b, ones));
  }
#endif
  core::invert_bytes(dst + i, src + i, n - i);
}

}  // namespace

const DriverInfo& driver_info(PrinterModel model) {
  const auto n = static_cast<unsigned>(model);
  // A number past the table, such as 12, reads row 0 (BJ80) instead of indexing past the array.
  return kDrivers[n < kDrivers.size() ? n : 0];
}

PrinterModel model_from_number(unsigned number) {
  return number < kDrivers.size() ? static_cast<PrinterModel>(number) : PrinterModel::Bj80;
}

void append_decimal(Bytes& out, std::uint32_t value) {
  char digits[10];
  int n = 0;
  // do/while, so 0 still yields the digit '0'. Digits are collected least significant first and
  // pushed back in reverse. Ten slots hold any uint32_t, whose maximum has ten digits.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(static_cast<std::uint8_t>(digits[--n]));
}

void append_four_digits(Bytes& out, std::uint32_t value) {
  // 8W is at most 8192; a larger count keeps all its digits.
  for (std::uint32_t scale = 1000; scale > 1 && value < scale; scale /= 10) out.push_back('0');
  append_decimal(out, value);
}

void append_laserjet_count(Bytes& out, std::uint32_t value) {
  // Two digits below 100, so 5 gives 05; four digits from 100 up, so 128 gives 0128.
  if (value < 100) {
    out.push_back(static_cast<std::uint8_t>('0' + value / 10));
    out.push_back(static_cast<std::uint8_t>('0' + value % 10));
  } else {
    append_four_digits(out, value);
  }
}

PrinterDriver::PrinterDriver(PrinterModel model, std::uint8_t density, bool negative,
                             std::uint32_t width_bytes, std::uint32_t height_lines)
    : m_info(&driver_info(model)),
      m_density(density > 5 ? 5 : density),
      m_negative(negative),
      m_width(width_bytes),
      m_height(height_lines) {
  // The density is already clamped to 0..5, so d indexes the six-entry tables. pels counts dot
  // columns, 8 per byte: a width of 80 bytes gives 640.
  const std::uint32_t pels = 8 * m_width;
  const int d = m_density;
  Bytes& js = m_job_start;
  Bytes& bs = m_band_start;
  // Each case fills the per-job sequences once. Ricoh and CanonLb leave the band start empty, so
  // their bands carry only data bytes, and their job start gives the geometry.
  switch (m_info->model) {
    case M::Bj80:
      append(js, {ESC, '3', 0x18});
      append(bs, {CR, ESC, '*', static_cast<std::uint8_t>(d)});
      append_count16(bs, pels);
      break;
    case M::Hplj:
      append(js, {CR, ESC, '*', 't'});
      // Density 2, for example, gives ESC * t 150 R.
      append(js, kHpljDpi[d]);
      append(js, {'R', ESC, '*', 'r', '1', 'A'});
      append(bs, {ESC, '*', 'b'});
      // The count is in bytes, not pels, unlike the dot-matrix models.
      append_laserjet_count(bs, m_width);
      bs.push_back('W');
      break;
    case M::Ricoh:
      append(js, {ESC, DC2, 'G', '3', ','});
      // Pel width and line count as comma-separated decimal text: 80 bytes by 100 lines gives
      // 640,100.
      append_decimal(js, pels);
      js.push_back(',');
      append_decimal(js, m_height);
      js.push_back(',');
      js.push_back(static_cast<std::uint8_t>(kRicohDigit[d]));
      append(js, {',', ',', '@'});
      break;
    case M::EscK:
    case M::Proprt:
      // ESC K and PROPRT share the band start and differ only in the job start.
      if (m_info->model == M::EscK) {
        append(js, {ESC, 'A', 0x08});
      } else {
        append(js, {ESC, '3', 0x18});
      }
      append(bs, {CR, ESC, static_cast<std::uint8_t>(kEscKLetter[d])});
      append_count16(bs, pels);
      break;
    case M::Itoh8510:
      append(js, {ESC, 'T', '1', '6', CR, ESC, static_cast<std::uint8_t>(k8510Letter[d]), CR});
      append(bs, {CR, ESC, 'S'});
      // A four-digit pel count: 80 bytes gives 0640.
      append_four_digits(bs, pels);
      break;
    case M::CanonLb:
      append(js, {ESC, ';', CSI});
      // The job's total data bytes, then the bytes per row: 80 by 100 gives 8000, then 80.
      append_decimal(js, m_width * m_height);
      js.push_back(';');
      append_decimal(js, m_width);
      js.push_back(';');
      append_decimal(js, kCanonDpi[d]);
      append(js, {';', '.', 'r'});
      break;
    case M::Toshiba:
      append(js, {ESC, '>', CR, ESC, 'L', '0', '7'});
      // Density 0 or 1 selects ';' and higher densities select GS, followed by the four-digit pel
      // count.
      append(bs, {CR, ESC, kToshibaCode[d]});
      append_four_digits(bs, pels);
      break;
    case M::Gemini:
      append(js, {ESC, '3', 0x10});
      append(bs, {CR, ESC, static_cast<std::uint8_t>(kGeminiLetter[d])});
      append_count16(bs, pels);
      break;
    case M::Oki:
      append(js, {FS, ETX});
      // The OKI band start holds no count, since its data length depends on the data (see
      // encode_band).
      append(bs, {ETX, SO});
      break;
    case M::Centrx:
      append(js, {ESC, '%', static_cast<std::uint8_t>(kCentrxDigit[d])});
      append(bs, {CR});
      break;
    case M::Nec:
      append(js, {ESC, 'A', 0x08});
      append(bs, {CR, FS, 'Z'});
      append_count16(bs, pels);
      break;
  }
}

// Copies the sequence built in the constructor, so every call appends identical bytes; band_start
// does the same.
void PrinterDriver::job_start(Bytes& out) const { out.insert(out.end(), m_job_start.begin(), m_job_start.end()); }

void PrinterDriver::band_start(Bytes& out) const {
  out.insert(out.end(), m_band_start.begin(), m_band_start.end());
}

void PrinterDriver::band_end(Bytes& out) const {
  // Laser models end a band with no bytes, so the next band start follows the row directly.
  if (m_info->dot_matrix) append(out, {CR, LF});
}

void PrinterDriver::job_end(Bytes& out) const {
  // Models not named here end with CR LF; Ricoh and CanonLb send nothing.
  switch (m_info->model) {
    case M::Hplj:
      append(out, {ESC, '*', 'r', 'B', ESC, '&', 'l', '0', 'O'});
      break;
    case M::Ricoh:
    case M::CanonLb:
      break;
    case M::Oki:
      append(out, {ETX, STX, RS});
      break;
    case M::Centrx:
      out.push_back('2');
      break;
    default:
      append(out, {CR, LF});
      break;
  }
}

void PrinterDriver::encode_row(const std::uint8_t* row, std::uint8_t* dst) const {
  // Writes in place the same bytes that encode_band appends for Raw; dst needs room for m_width
  // bytes.
  if (m_negative) {
    invert_row(dst, row, m_width);
  } else {
    std::memcpy(dst, row, m_width);
  }
}

void PrinterDriver::encode_band(const std::uint8_t* band, Bytes& out) const {
  const std::size_t w = m_width;
  // flip inverts all eight column bytes of a transposed word with one XOR. flip8 is the per-byte
  // form, used by the 6-bit encoding.
  const std::uint64_t flip = m_negative ? ~std::uint64_t{0} : 0;
  const std::uint8_t flip8 = m_negative ? 0xFF : 0x00;
  // Every case writes after the bytes already in out, starting at this offset.
  const std::size_t start = out.size();
  switch (m_info->encoding) {
    case E::Raw:
      out.resize(start + w);
      encode_row(band, out.data() + start);
      break;
    case E::Pins8TopBit7:
    case E::Pins8TopBit0: {
      const bool top_in_bit0 = m_info->encoding == E::Pins8TopBit0;
      if (m_info->model == M::Oki) {
        // A data byte equal to ETX is pushed twice, so the length depends on the data. 16W covers
        // the case where every byte is doubled, which is why bytes are pushed instead of written
        // into a resized buffer.
        out.reserve(start + 16 * w);
        for (std::size_t c = 0; c < w; ++c) {
          // The reversed gather puts the top row in the low byte, so after the transpose the top
          // row lands in bit 0 of each pel-column byte.
          const std::uint64_t x = transpose8(gather8_reversed(band + c, w)) ^ flip;
          for (int j = 0; j < 8; ++j) {
            const std::uint8_t b = byte_of(x, j);
            out.push_back(b);
            if (b == ETX) out.push_back(b);  // 0x03 is sent twice
          }
        }
        break;
      }
      out.resize(start + 8 * w);
      std::uint8_t* dst = out.data() + start;
      for (std::size_t c = 0; c < w; ++c, dst += 8) {
        const std::uint64_t rows = top_in_bit0 ? gather8_reversed(band + c, w) : gather8(band + c, w);
        std::uint64_t x = transpose8(rows) ^ flip;
        // With the top row in bit 0, the low six bits are rows 0..5 after any inversion. Adding
        // 0x20 maps 0x00 to 0x20 and 0x3F to 0x5F.
        if (m_info->model == M::Centrx) {
          // The six rows of the band in the low bits, moved into 0x20..0x5F.
          x = (x & 0x3F3F3F3F3F3F3F3Full) + 0x2020202020202020ull;
        }
        store8(dst, x);
      }
      break;
    }
    case E::Pins24Bytes3: {
      out.resize(start + 24 * w);
      std::uint8_t* dst = out.data() + start;
      for (std::size_t c = 0; c < w; ++c, dst += 24) {
        // Each 8-row group is transposed on its own. Byte j of t0, t1 and t2 gives rows 0..7,
        // 8..15 and 16..23 of pel column j, written in that order.
        const std::uint64_t t0 = transpose8(gather8(band + c, w)) ^ flip;
        const std::uint64_t t1 = transpose8(gather8(band + 8 * w + c, w)) ^ flip;
        const std::uint64_t t2 = transpose8(gather8(band + 16 * w + c, w)) ^ flip;
        for (int j = 0; j < 8; ++j) {
          dst[3 * j] = byte_of(t0, j);
          dst[3 * j + 1] = byte_of(t1, j);
          dst[3 * j + 2] = byte_of(t2, j);
        }
      }
      break;
    }
    case E::Pins24Bytes4x6: {
      out.resize(start + 32 * w);
      std::uint8_t* dst = out.data() + start;
      for (std::size_t c = 0; c < w; ++c, dst += 32) {
        // No flip here: the inversion is applied with flip8 to each 6-bit output byte after the
        // split.
        const std::uint64_t t0 = transpose8(gather8(band + c, w));
        const std::uint64_t t1 = transpose8(gather8(band + 8 * w + c, w));
        const std::uint64_t t2 = transpose8(gather8(band + 16 * w + c, w));
        for (int j = 0; j < 8; ++j) {
          // The 24 rows of pel column j, the top row in bit 23.
          const std::uint32_t v = (std::uint32_t{byte_of(t0, j)} << 16) |
                                  (std::uint32_t{byte_of(t1, j)} << 8) | byte_of(t2, j);
          for (int k = 0; k < 4; ++k) {
            // k = 0 takes bits 23..18 (rows 0..5) and k = 3 takes bits 5..0 (rows 18..23). Each
            // lands in the low six bits with its top row in bit 5.
            const auto b = static_cast<std::uint8_t>((v >> (18 - 6 * k)) & 0x3F);
            dst[4 * j + k] = b ^ flip8;
          }
        }
      }
      break;
    }
  }
}

}  // namespace veldra::print
