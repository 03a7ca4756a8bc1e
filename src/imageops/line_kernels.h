#pragma once
// The byte-level work of the whole-line operations, on plain buffers: one
// page line (or part of one) at a time, eight pels a byte with the leftmost
// pel in the most significant bit.

#include <cstddef>
#include <cstdint>

namespace veldra::imageops {

// The byte with its eight pels in the opposite order.
std::uint8_t reverse_pels(std::uint8_t byte);

// The ways a kernel can go along a line: plain C++ on 64-bit words, which
// every build has (the web build too), or AVX2 or AVX-512 vectors, taken at
// run time where the processor has them. Every path gives the same bytes;
// the plain functions below take the fastest one there is.
enum class KernelPath { Portable, Avx2, Avx512 };

// Whether this build and processor can take `path` at all, and the
// fastest they can.
bool has_kernel_path(KernelPath path);
KernelPath fastest_kernel_path();

// Mirrors `width` bytes left to right, in place.
void mirror_bytes(std::uint8_t* bytes, std::size_t width);

// Keeps the first pel of every pel pair: width / 2 bytes (none for a single
// byte) from the pairs of input bytes. `out` may be `in`.
void halve_bytes(const std::uint8_t* in, std::size_t width, std::uint8_t* out);

// The same by one path, for the tests that hold the paths against each
// other; false, with nothing written, where the kernel has no such path
// here.
bool mirror_bytes_by(KernelPath path, std::uint8_t* bytes, std::size_t width);
bool halve_bytes_by(KernelPath path, const std::uint8_t* in, std::size_t width, std::uint8_t* out);
bool double_bytes_by(KernelPath path, const std::uint8_t* in, std::size_t width, std::uint8_t* out);

// Exchanges `width` bytes of two lines that do not overlap.
void swap_bytes(std::uint8_t* a, std::uint8_t* b, std::size_t width);

// Writes every pel twice: 2 * width bytes. `out` may be `in`: the line is
// worked from its right end so that it can be doubled in place.
void double_bytes(const std::uint8_t* in, std::size_t width, std::uint8_t* out);

// Moves the pels of bytes left .. left + width - 1 of a line `shift` pels to
// the right. The `shift` pels at the part's left end keep what they held,
// pels moved past its right end overwrite the line there, and nothing goes
// past the end of the line (line_bytes). `scratch` holds width + 2 bytes.
void shift_pels_right(std::uint8_t* line, std::size_t line_bytes, std::size_t left, std::size_t width,
                      std::uint64_t shift, std::uint8_t* scratch);

// Transposes an 8 x 8 pel block given as eight bytes `in_stride` apart into
// eight bytes `out_stride` apart: pel (x, y) goes to (y, x).
void transpose_block(const std::uint8_t* in, std::size_t in_stride, std::uint8_t* out, std::size_t out_stride);

// Transposes `strips` strips of eight lines by `bytes` byte columns (input
// line y at in + y * in_stride) into `bytes` strips by `strips` byte columns
// (output line x at out + x * out_stride): pel (x, y) goes to (y, x). Only
// the 8 * bytes output lines' first `strips` bytes are written.
void transpose_strips(const std::uint8_t* in, std::size_t in_stride, std::size_t strips, std::size_t bytes,
                      std::uint8_t* out, std::size_t out_stride);
bool transpose_strips_by(KernelPath path, const std::uint8_t* in, std::size_t in_stride, std::size_t strips,
                         std::size_t bytes, std::uint8_t* out, std::size_t out_stride);

}  // namespace veldra::imageops
