/*
 * Implements FileLayer's one-file state over the DOS file calls. The drive and directory come from
 * DOS at construction and build full paths. open_read and create take the name from the shared
 * input buffer and keep the handle, and read, write, seek, position and size give harmless answers
 * when no file is open. A handle of 0 means no file, so close and abandon clear it before calling
 * DOS. Once installed, the critical-error handler shows the notice, then retries, throws to leave
 * the menu level, or abandons every handle and throws to leave the program.
 */
#include "files/file_layer.h"

#include "core/resume.h"
#include "files/boxes.h"

namespace veldra::files {

FileLayer::FileLayer(platform::DosFiles& dos, ui::Notices& notices, ui::ScreenText& text, ui::KeyRoutine& keys,
                     display::View& view)
    : m_dos(dos), m_notices(notices), m_text(text), m_keys(keys), m_view(view) {
  // The starting drive and directory are DOS's current ones, not the member defaults.
  m_drive = dos.current_drive();
  m_directory = dos.current_directory(m_drive);
}

FileLayer::~FileLayer() {
  // A file still open at destruction is dropped rather than closed, so an unfinished save never
  // takes the place of the old file.
  if (is_open()) abandon();
}

void FileLayer::set_pattern(std::string_view pattern) {
  // Keeps at most 31 characters, so the pattern and its terminating zero fit the 32-byte field.
  m_pattern = std::string(pattern.substr(0, kPatternChars));
}

std::string FileLayer::path_of(std::string_view file) const {
  std::string path(1, m_drive);
  path += ':';
  path += m_directory;
  // Example: drive 'C', directory "\PICS" and file "A.PCX" give "C:\PICS\A.PCX"; directory "\" or
  // an empty directory gives "C:\A.PCX", with no doubled backslash.
  if (m_directory.empty() || m_directory.back() != '\\') path += '\\';
  path += file;
  return path;
}

bool FileLayer::open_read() {
  if (is_open()) close();
  const std::string path = name();
  const int handle = m_dos.open(path, platform::Access::Read);
  // DOS reports failure as handle 0, the same value is_open takes to mean no file.
  if (handle == 0) return false;
  m_handle = handle;
  m_writing = false;
  m_open_name = path;
  return true;
}

bool FileLayer::create() {
  if (is_open()) close();
  const std::string path = name();
  // The question is asked only when the name exists; a refusal returns before create, so the
  // existing file stays untouched.
  if (m_dos.exists(path) && !m_notices.confirm_overwrite(path)) return false;
  const int handle = m_dos.create(path);
  if (handle == 0) return false;
  m_handle = handle;
  m_writing = true;
  m_open_name = path;
  return true;
}

std::size_t FileLayer::read(std::uint8_t* out, std::size_t n) {
  if (!is_open() || n == 0) return 0;
  const long got = m_dos.read(m_handle, out, n);
  // A negative count from DOS is reported as zero bytes read.
  return got < 0 ? 0 : static_cast<std::size_t>(got);
}

bool FileLayer::write(const std::uint8_t* bytes, std::size_t n) {
  if (!is_open()) return false;
  return m_dos.write(m_handle, bytes, n) == static_cast<long>(n);
}

bool FileLayer::seek(std::uint64_t offset) {
  // DOS seeks take 32-bit offsets, so a larger offset fails instead of wrapping.
  if (!is_open() || offset > 0xFFFFFFFFu) return false;
  return m_dos.seek(m_handle, static_cast<std::uint32_t>(offset));
}

std::uint64_t FileLayer::position() const {
  const long p = is_open() ? m_dos.position(m_handle) : -1;
  return p < 0 ? 0 : static_cast<std::uint64_t>(p);
}

std::optional<std::uint64_t> FileLayer::size() const {
  const long s = is_open() ? m_dos.size(m_handle) : -1;
  if (s < 0) return std::nullopt;
  return static_cast<std::uint64_t>(s);
}

bool FileLayer::close() {
  if (!is_open()) return true;
  const int handle = m_handle;
  // The handle is cleared before the DOS call, so the layer counts as closed even when closing
  // fails.
  m_handle = 0;
  m_writing = false;
  return m_dos.close(handle);
}

void FileLayer::abandon() {
  if (!is_open()) return;
  const int handle = m_handle;
  m_handle = 0;
  m_writing = false;
  m_dos.abandon(handle);
}

void FileLayer::close_everything() {
  abandon();
  // Whoever else had a file open when the disk failed (the configuration
  // file of KEEP) loses it the same way: nothing half-written takes the
  // place of a whole file.
  for (const int handle : m_dos.open_handles()) m_dos.abandon(handle);
}

platform::CriticalAnswer FileLayer::critical_error(const platform::CriticalError&) {
  m_view.refresh();
  draw_box(m_text, kCriticalText, kCriticalX, kCriticalY);
  for (;;) {
    // Keys other than 1, 2 and 3 are ignored and the loop waits for another.
    const std::uint8_t c = m_keys.read().character();
    if (c == '1') {
      close_everything();
      m_view.refresh();
      m_text.left_margin = 0;
      throw core::LeaveMenuLevel{};
    }
    if (c == '2') {
      m_view.refresh();
      m_text.left_margin = 0;
      return platform::CriticalAnswer::Retry;
    }
    if (c == '3') {
      close_everything();
      throw core::ProgramExit{};
    }
  }
}

void FileLayer::install_critical_handler() {
  m_dos.set_critical_handler([this](const platform::CriticalError& error) { return critical_error(error); });
}

bool FileSource::seek(std::uint64_t offset) {
  const auto total = m_layer.size();
  // When the size is known, an offset past the end is refused; when it is unknown, the seek goes
  // straight to the layer.
  if (total && offset > *total) return false;
  return m_layer.seek(offset);
}

}  // namespace veldra::files
