#pragma once
// Telling a file's format from its first bytes: the verdict of FILE/CHECK and
// the GUESS reader, which picks a format's row and reads the file with it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "formats/frame/frame.h"
#include "formats/table/format_table.h"

namespace veldra::formats {

// How many bytes of the file CHECK looks at.
inline constexpr std::size_t kCheckLength = 132;

// The verdict CHECK shows for the first bytes of a file (all 132 of them, or
// fewer when the file is shorter).
std::string check_verdict(std::span<const std::uint8_t> first_bytes);

// The row GUESS chooses from the first bytes of a file (three are enough;
// a fourth tells the big-endian TIFF and MSP version 2 signatures).
FormatId guess_format(std::span<const std::uint8_t> first_bytes);

// GUESS: goes back to the start of the file, chooses the row, reads that
// row's header and hands the header check and the body to the row's reader.
std::unique_ptr<Reader> make_guess_reader();

}  // namespace veldra::formats
