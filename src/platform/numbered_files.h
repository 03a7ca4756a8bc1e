#pragma once
// Pages that the simulated printers put out are numbered files in a folder
// (CAPCARD1.PNG, JLASER1.PNG, ...): each takes the first number from 1 up
// whose name the folder does not hold. Names are compared without regard to
// case, as DOS compares them, so a capcard2.png written by someone else
// keeps its number; there is no highest number.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veldra::platform {

// STEMn.EXT for the first n from 1 up that no name of `taken` spells, in any
// mix of cases.
std::string next_free_name(std::span<const std::string> taken, std::string_view stem, std::string_view extension);

// The same for the names in `folder` (an unreadable folder holds none).
std::filesystem::path next_free_path(const std::filesystem::path& folder, std::string_view stem,
                                     std::string_view extension);

// Writes `bytes` to the next free name; the file written, or nothing when it
// could not be written.
std::optional<std::filesystem::path> write_next_free(const std::filesystem::path& folder, std::string_view stem,
                                                     std::string_view extension, std::span<const std::uint8_t> bytes);

}  // namespace veldra::platform
