/*
 * Maps a file to a format row, either by running each row's signature test in precedence order or
 * by looking up its name's extension.
 */
#include "formats/table/signatures.h"

namespace veldra::formats {

std::optional<Recognised> recognise(std::span<const std::uint8_t> head) {
  for (const FormatRow* row : rows_by_precedence()) {
    const Certainty certainty = row->traits.signature(head);
    if (certainty != Certainty::None) return Recognised{row->id, certainty};
  }
  return std::nullopt;
}

std::optional<FormatId> format_of_extension(std::string_view file_name) {
  const auto dot = file_name.find_last_of('.');
  const auto slash = file_name.find_last_of("/\\");
  // A dot before the last slash belongs to a directory, so "a.b/file" has no extension. A trailing
  // dot gives an empty extension to the lookup.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  const FormatRow* row = find_format_by_file_extension(file_name.substr(dot + 1));
  if (!row) return std::nullopt;
  return row->id;
}

}  // namespace veldra::formats
