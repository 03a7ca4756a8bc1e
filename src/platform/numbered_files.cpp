/*
 * Picks the name STEMn.EXT for the lowest n from 1 whose upper-case form no existing name matches,
 * and writes bytes there. next_free_name chooses from a list of names, next_free_path feeds it a
 * folder's entries, and write_next_free writes the file. The chosen name is always upper case.
 */
#include "platform/numbered_files.h"

#include <cctype>
#include <fstream>
#include <unordered_set>

namespace veldra::platform {

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string next_free_name(std::span<const std::string> taken, std::string_view stem, std::string_view extension) {
  // One pass over the names, however many numbers are taken.
  std::unordered_set<std::string> names;
  // Stored upper case, so capcard1.png and CAPCARD1.PNG both take number 1.
  for (const std::string& name : taken) names.insert(upper(name));
  const std::string prefix = upper(stem);
  const std::string suffix = upper(extension);
  // Ends because the set is finite: with CAPCARD1.PNG and CAPCARD3.PNG taken, the result is
  // CAPCARD2.PNG.
  for (unsigned long long number = 1;; ++number) {
    std::string name = prefix + std::to_string(number) + suffix;
    if (!names.contains(name)) return name;
  }
}

std::filesystem::path next_free_path(const std::filesystem::path& folder, std::string_view stem,
                                     std::string_view extension) {
  std::vector<std::string> taken;
  std::error_code ec;
  // With the error_code overload an unreadable folder gives no entries, so numbering starts at 1.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) taken.push_back(entry.path().filename().string());
  return folder / next_free_name(taken, stem, extension);
}

std::optional<std::filesystem::path> write_next_free(const std::filesystem::path& folder, std::string_view stem,
                                                     std::string_view extension, std::span<const std::uint8_t> bytes) {
  std::filesystem::path file = next_free_path(folder, stem, extension);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that could not be opened or written leaves the stream failed, and no path is returned.
  if (!out) return std::nullopt;
  return file;
}

}  // namespace veldra::platform
