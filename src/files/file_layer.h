#pragma once
// The program's one open file and its notion of where files are: the current
// drive, directory and browser pattern, the current file name (a full DOS
// path kept in the shared input buffer), open, create with the overwrite
// question, read, write, seek and close, and the critical-error notice that
// answers DOS when a disk fails.
//
// A file command holds its file through an OpenFileGuard: however the
// command ends (its own end, Esc, Ctrl-Break, a cancelled disk error), the
// file is closed, and a file being written that was not finished is dropped
// so the old file of that name stays as it was.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/view.h"
#include "formats/frame/frame.h"
#include "platform/dos_files.h"
#include "ui/keys.h"
#include "ui/notices.h"
#include "ui/screen_text.h"

namespace veldra::files {

class FileLayer {
 public:
  static constexpr const char* kCriticalText =
      "An error has occurred while VELDRA was trying to\n"
      "access a disk. Please correct the problem and\n"
      "   press   1  -  Cancel current task\n"
      "   press   2  -  Retry the operation\n"
      "   press   3  -  Leave Veldra";
  static constexpr int kCriticalX = 64;
  static constexpr int kCriticalY = 64;
  // The browser pattern is a 32-byte field with its terminating zero.
  static constexpr std::size_t kPatternChars = 31;

  FileLayer(platform::DosFiles& dos, ui::Notices& notices, ui::ScreenText& text, ui::KeyRoutine& keys,
            display::View& view);
  ~FileLayer();
  FileLayer(const FileLayer&) = delete;
  FileLayer& operator=(const FileLayer&) = delete;

  platform::DosFiles& dos() { return m_dos; }

  // Where files are looked for. The directory is relative to the drive's
  // root ("\PICS", "\" for the root); empty also means the root. A directory
  // without a leading backslash is relative to DOS's own current directory
  // of the drive.
  char drive() const { return m_drive; }
  const std::string& directory() const { return m_directory; }
  const std::string& pattern() const { return m_pattern; }
  void set_drive(char drive) { m_drive = drive; }
  void set_directory(std::string directory) { m_directory = std::move(directory); }
  void set_pattern(std::string_view pattern);
  // Drive, ":", directory, a backslash unless it ends in one, then `file`.
  std::string path_of(std::string_view file) const;

  // The current file name: the shared input buffer.
  std::string name() const { return m_notices.input_text(); }
  void set_name(std::string_view path) { m_notices.set_input(path); }

  // Opens the current file name for reading (a write-protected file or disk
  // opens too); closes any open file first.
  bool open_read();
  // Creates the current file name. When a file of that name exists, asks
  // whether to write over it; "n" is a failure and leaves the file alone.
  // The new file replaces the old one only when closed after a whole save.
  bool create();
  // Bytes read, fewer at the end of the file; 0 after a failure.
  std::size_t read(std::uint8_t* out, std::size_t n);
  // False when fewer than n bytes were written.
  bool write(const std::uint8_t* bytes, std::size_t n);
  bool seek(std::uint64_t offset);
  std::uint64_t position() const;
  std::optional<std::uint64_t> size() const;
  // Closes the file; a created file takes the place of the old one. False
  // when the created file could not be finished (it is then dropped).
  bool close();
  // Closes the file; a created file is dropped and the old one kept.
  void abandon();
  bool is_open() const { return m_handle != 0; }
  bool writing() const { return m_writing; }
  // The full path of the file that is open (the name may be overwritten in
  // the input buffer by a later prompt).
  const std::string& open_name() const { return m_open_name; }

  // The critical-error notice: "1" closes every open file (dropping files
  // being written), refreshes and leaves the menu level; "2" retries; "3"
  // closes them and leaves the program.
  platform::CriticalAnswer critical_error(const platform::CriticalError& error);
  void install_critical_handler();

 private:
  void close_everything();

  platform::DosFiles& m_dos;
  ui::Notices& m_notices;
  ui::ScreenText& m_text;
  ui::KeyRoutine& m_keys;
  display::View& m_view;
  char m_drive = 'C';
  std::string m_directory = "\\";
  std::string m_pattern = "*.*";
  int m_handle = 0;
  bool m_writing = false;
  std::string m_open_name;
};

// Holds the open file of one command: whatever way the command ends, the
// file is closed when the guard goes, and an unfinished file being written
// is dropped.
class OpenFileGuard {
 public:
  explicit OpenFileGuard(FileLayer& layer) : m_layer(layer) {}
  ~OpenFileGuard() {
    if (m_layer.is_open()) m_layer.abandon();
  }
  OpenFileGuard(const OpenFileGuard&) = delete;
  OpenFileGuard& operator=(const OpenFileGuard&) = delete;

 private:
  FileLayer& m_layer;
};

// The open file as the codecs see it.
class FileSource final : public formats::ByteSource {
 public:
  explicit FileSource(FileLayer& layer) : m_layer(layer) {}
  std::size_t read(std::uint8_t* out, std::size_t n) override { return m_layer.read(out, n); }
  bool seek(std::uint64_t offset) override;
  std::uint64_t position() const override { return m_layer.position(); }
  std::optional<std::uint64_t> size() const override { return m_layer.size(); }

 private:
  FileLayer& m_layer;
};

class FileSink final : public formats::ByteSink {
 public:
  explicit FileSink(FileLayer& layer) : m_layer(layer) {}
  // Nothing to write is no failure for a codec (DOS itself refuses it).
  bool write(const std::uint8_t* bytes, std::size_t n) override { return n == 0 || m_layer.write(bytes, n); }
  bool seek(std::uint64_t offset) override { return m_layer.seek(offset); }
  std::uint64_t position() const override { return m_layer.position(); }

 private:
  FileLayer& m_layer;
};

}  // namespace veldra::files
