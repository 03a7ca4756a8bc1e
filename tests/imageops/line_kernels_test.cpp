// The word- and vector-at-a-time line kernels against per-pel versions on
// random lines of every width up to a few vectors, at every shift, by every
// path the processor has.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imageops/line_kernels.h"

namespace veldra {
namespace {

bool pel(const std::vector<std::uint8_t>& line, std::size_t x) { return (line[x / 8] >> (7 - x % 8)) & 1; }
void set_pel(std::vector<std::uint8_t>& line, std::size_t x, bool on) {
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  line[x / 8] = static_cast<std::uint8_t>(on ? line[x / 8] | bit : line[x / 8] & ~bit);
}

std::vector<std::uint8_t> random_line(std::mt19937& random, std::size_t bytes) {
  std::vector<std::uint8_t> line(bytes);
  for (auto& b : line) b = static_cast<std::uint8_t>(random());
  return line;
}

constexpr imageops::KernelPath kPaths[] = {imageops::KernelPath::Portable, imageops::KernelPath::Avx2,
                                           imageops::KernelPath::Avx512};

// Every width up to a few vectors (odd ones, ones that are not a multiple
// of 8 or 64, a single byte) and a long line, by every path this processor
// has: the portable one is always there.
std::vector<std::size_t> kernel_widths() {
  std::vector<std::size_t> widths;
  for (std::size_t w = 0; w <= 200; ++w) widths.push_back(w);
  for (std::size_t w : {255, 256, 257, 1023, 1024, 1025, 1727}) widths.push_back(w);
  return widths;
}

TEST(LineKernels, MirrorAgreesWithThePerPelRuleByEveryPath) {
  std::mt19937 random(7);
  for (std::size_t width : kernel_widths()) {
    for (int round = 0; round < 3; ++round) {
      const auto before = random_line(random, width);
      std::vector<std::uint8_t> expected(width);
      for (std::size_t x = 0; x < width * 8; ++x) set_pel(expected, x, pel(before, width * 8 - 1 - x));
      auto line = before;
      imageops::mirror_bytes(line.data(), width);
      ASSERT_EQ(line, expected) << "width " << width;
      for (auto path : kPaths) {
        line = before;
        if (!imageops::mirror_bytes_by(path, line.data(), width)) {
          ASSERT_NE(path, imageops::KernelPath::Portable);
          continue;
        }
        ASSERT_EQ(line, expected) << "width " << width << ", path " << static_cast<int>(path);
      }
    }
  }
}

// Into another buffer, whose bytes past width / 2 stay as they were, and in
// place, whose second half keeps the input.
TEST(LineKernels, HalveKeepsTheFirstPelOfEveryPairByEveryPath) {
  std::mt19937 random(8);
  for (std::size_t width : kernel_widths()) {
    const auto before = random_line(random, width);
    const auto untouched = random_line(random, width);
    std::vector<std::uint8_t> expected = untouched, expected_in_place = before;
    for (std::size_t x = 0; x < width / 2 * 8; ++x) {
      set_pel(expected, x, pel(before, 2 * x));
      set_pel(expected_in_place, x, pel(before, 2 * x));
    }
    auto out = untouched, line = before;
    imageops::halve_bytes(before.data(), width, out.data());
    ASSERT_EQ(out, expected) << "width " << width;
    for (auto path : kPaths) {
      out = untouched;
      line = before;
      if (!imageops::halve_bytes_by(path, before.data(), width, out.data())) {
        ASSERT_NE(path, imageops::KernelPath::Portable);
        continue;
      }
      ASSERT_TRUE(imageops::halve_bytes_by(path, line.data(), width, line.data()));
      ASSERT_EQ(out, expected) << "width " << width << ", path " << static_cast<int>(path);
      ASSERT_EQ(line, expected_in_place) << "in place, width " << width << ", path " << static_cast<int>(path);
    }
  }
}

// Into another buffer and in place (the doubled line overwrites its own
// source from the left end).
TEST(LineKernels, DoubleWritesEveryPelTwiceByEveryPath) {
  std::mt19937 random(12);
  for (std::size_t width : kernel_widths()) {
    const auto before = random_line(random, width);
    std::vector<std::uint8_t> expected(2 * width);
    for (std::size_t x = 0; x < 16 * width; ++x) set_pel(expected, x, pel(before, x / 2));
    auto line = before;
    line.resize(2 * width);
    std::vector<std::uint8_t> out(2 * width);
    imageops::double_bytes(before.data(), width, out.data());
    ASSERT_EQ(out, expected) << "width " << width;
    for (auto path : kPaths) {
      std::fill(out.begin(), out.end(), std::uint8_t{0x5A});
      auto in_place = line;
      if (!imageops::double_bytes_by(path, before.data(), width, out.data())) {
        ASSERT_NE(path, imageops::KernelPath::Portable);
        continue;
      }
      ASSERT_TRUE(imageops::double_bytes_by(path, in_place.data(), width, in_place.data()));
      ASSERT_EQ(out, expected) << "width " << width << ", path " << static_cast<int>(path);
      ASSERT_EQ(in_place, expected) << "in place, width " << width << ", path " << static_cast<int>(path);
    }
  }
}

TEST(LineKernels, SwapExchangesLinesOfAnyWidth) {
  std::mt19937 random(10);
  for (std::size_t width : {0, 1, 7, 4095, 4096, 4097, 10000}) {
    const auto a = random_line(random, width), b = random_line(random, width);
    auto x = a, y = b;
    imageops::swap_bytes(x.data(), y.data(), width);
    ASSERT_EQ(x, b) << width;
    ASSERT_EQ(y, a) << width;
  }
}

// Every size of square and oblong up to several of the wide blocks the
// kernel works in, by every path, with lines longer than the part turned:
// each output pel is the input pel across the diagonal, and nothing
// outside the part is written.
TEST(LineKernels, TransposeStripsAgreesWithThePerPelRule) {
  std::mt19937 random(9);
  for (std::size_t strips = 0; strips <= 17; ++strips)
    for (std::size_t bytes = 0; bytes <= 40; ++bytes) {
      const std::size_t in_stride = bytes + random() % 5, out_stride = strips + random() % 5;
      const auto in = random_line(random, 8 * strips * in_stride);
      const auto before = random_line(random, 8 * bytes * out_stride);
      auto out = before;
      imageops::transpose_strips(in.data(), in_stride, strips, bytes, out.data(), out_stride);
      auto expected = before;
      for (std::size_t y = 0; y < 8 * bytes; ++y)
        for (std::size_t x = 0; x < 8 * strips; ++x)
          set_pel(expected, y * 8 * out_stride + x, pel(in, x * 8 * in_stride + y));
      ASSERT_EQ(out, expected) << strips << " strips x " << bytes << " bytes";
      for (auto path : kPaths) {
        out = before;
        if (!imageops::transpose_strips_by(path, in.data(), in_stride, strips, bytes, out.data(), out_stride)) {
          ASSERT_NE(path, imageops::KernelPath::Portable);
          continue;
        }
        ASSERT_EQ(out, expected) << strips << " strips x " << bytes << " bytes, path " << static_cast<int>(path);
      }
    }
}

TEST(LineKernels, ShiftRightAgreesWithThePerPelRule) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t line_bytes = 1 + random() % 48;
    const std::size_t left = random() % line_bytes;
    const std::size_t width = 1 + random() % (line_bytes - left);
    const std::uint64_t shift = random() % (8 * line_bytes + 9);
    const auto before = random_line(random, line_bytes);
    // Pels of the part move `shift` to the right; the `shift` pels at the
    // part's left end and everything outside what the moved pels reach keep
    // what they held; nothing passes the line's end.
    auto expected = before;
    const std::uint64_t x0 = 8 * left, x1 = 8 * (left + width);
    for (std::uint64_t x = x0; x < x1; ++x)
      if (x + shift < 8 * line_bytes) set_pel(expected, x + shift, pel(before, x));
    auto line = before;
    std::vector<std::uint8_t> scratch(width + 2);
    imageops::shift_pels_right(line.data(), line_bytes, left, width, shift, scratch.data());
    ASSERT_EQ(line, expected) << "line " << line_bytes << " left " << left << " width " << width << " shift " << shift;
  }
}

}  // namespace
}  // namespace veldra
