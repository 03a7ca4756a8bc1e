#pragma once
// What a file is, from its first bytes or its name: the rows' signature
// tests tried in their order of precedence. Used where nobody says which
// reader to use (the converter); the program's own GUESS keeps its own
// narrower rule.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "formats/table/format_table.h"

namespace veldra::formats {

// How many leading bytes recognise() looks at, at most.
inline constexpr std::size_t kSignatureBytes = 512;

struct Recognised {
  FormatId id;
  Certainty certainty;  // Sure or Weak
};

// The first row, in order of precedence, whose signature test accepts the
// bytes.
std::optional<Recognised> recognise(std::span<const std::uint8_t> head);

// The format whose usual extension the file name has (".pcx", ".tif",
// ".img" is GEM's), when there is one.
std::optional<FormatId> format_of_extension(std::string_view file_name);

}  // namespace veldra::formats
