#pragma once
// DOS files and directories, kept in host folders: each drive letter is a
// folder (C: is the folder the program was started in unless told
// otherwise). Names match without regard to case, and no path ever leaves
// its drive's folder. A created file is written beside the old one and takes
// its place only when it is closed, so an operation cut short leaves the old
// file as it was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace veldra::platform {

class DosFiles {
 public:
  // Drive letters (upper case) and their folders; C: is added as the
  // current folder when not given.
  explicit DosFiles(std::map<char, std::filesystem::path> drives);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  char current_drive() const { return m_current_drive; }
  // The current directory of a drive, "\" for the root.
  std::string current_directory(char drive) const;
  bool has_drive(char drive) const { return m_drives.count(drive) != 0; }

  // The host path of a DOS path ("C:\DIR\NAME.EXT", "NAME.EXT", "..\X").
  // Components that exist are matched without regard to case; the last may
  // be new. Empty when the drive is unknown or a folder on the way is missing.
  std::optional<std::filesystem::path> resolve(std::string_view dos_path) const;
  bool exists(std::string_view dos_path) const;

  // Handles are small positive numbers; 0 is failure.
  int open(std::string_view dos_path);    // read and write; the file must exist
  int create(std::string_view dos_path);  // new or truncated
  // Bytes read or written; -1 on a failure.
  long read(int handle, std::uint8_t* buffer, std::size_t count);
  long write(int handle, const std::uint8_t* buffer, std::size_t count);
  bool seek(int handle, std::uint32_t offset);
  bool close(int handle);
  bool remove(std::string_view dos_path);

 private:
  struct OpenFile {
    std::FILE* file = nullptr;
    std::filesystem::path path;       // where the file lives
    std::filesystem::path temporary;  // a created file being written, else empty
  };
  std::map<char, std::filesystem::path> m_drives;
  std::map<char, std::string> m_directories;
  char m_current_drive = 'C';
  std::map<int, OpenFile> m_open;
  int m_next_handle = 5;  // 0..4 are DOS's own handles
};

}  // namespace veldra::platform
