#pragma once
// DOS files and directories, kept in host folders: each drive letter is a
// folder (C: is the folder the program was started in unless told
// otherwise). Names match without regard to case, and no path ever leaves
// its drive's folder. Host names that DOS could not hold get stable short
// aliases (LONGNA~1.TIF), so the program only ever sees 8.3 names. A created
// file is written beside the old one and takes its place only when it is
// closed, so an operation cut short leaves the old file as it was.
//
// Disk errors come in two kinds. Ordinary failures (no such file, access
// refused) are simply reported to the caller. Critical errors (a full disk,
// a write-protected disk, a failing device) are first put to the critical
// error handler, which answers Retry, Cancel or Leave, before the operation
// returns: Retry repeats the operation, the other two make it fail and are
// recorded in last_failure() for the caller to act on.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldra::platform {

enum class DiskError : std::uint8_t {
  None,
  NoDrive,         // the drive letter has no folder
  NotFound,        // no such file
  PathNotFound,    // a folder on the way is missing, or the path leaves its drive
  BadName,         // not a name DOS could hold (or a wildcard where a name belongs)
  AccessDenied,    // the host refused: permissions, a directory, a handle without write access
  WriteProtected,  // the disk cannot be written
  DiskFull,
  IoError,         // the device failed
  BadHandle,
  NothingToWrite,  // a write of zero bytes is refused without touching the file
};
const char* disk_error_name(DiskError error);

enum class FileOperation : std::uint8_t { Open, Create, Read, Write, Seek, Close, Delete };
const char* file_operation_name(FileOperation operation);

// The kind of a host error number (errno).
DiskError disk_error_from_host(int host_errno);
// Whether an error in an operation goes to the critical-error handler. A
// full disk and a failing device always do; a write-protected disk does
// except on open, where it is a refused open like a missing file.
bool is_critical(DiskError error, FileOperation operation);

enum class CriticalAnswer : std::uint8_t { Retry, Cancel, Leave };

struct CriticalError {
  DiskError error = DiskError::None;
  FileOperation operation = FileOperation::Open;
  char drive = 'C';
};
using CriticalHandler = std::function<CriticalAnswer(const CriticalError&)>;

// What made the last operation fail; error None after a success.
struct DiskFailure {
  DiskError error = DiskError::None;
  FileOperation operation = FileOperation::Open;
  bool critical = false;
  // For a critical error, the answer that ended the operation (Cancel or
  // Leave; Cancel when no handler is installed).
  std::optional<CriticalAnswer> answer;
};

// Simulated disk troubles of a drive, for tests and the command line.
struct DriveFaults {
  bool read_only = false;                 // write-protected: create, write, delete fail
  std::optional<std::uint64_t> full_after;  // the disk is full after this many bytes written
};

struct Drive {
  Drive() = default;
  // Not explicit: a folder alone makes a drive.
  Drive(std::filesystem::path folder_, DriveFaults faults_ = {})
      : folder(std::move(folder_)), faults(faults_) {}
  std::filesystem::path folder;
  DriveFaults faults;
};

// One file found by find_first / find_next.
struct DirEntry {
  std::string name;  // the DOS name: NAME.EXT in upper case, or the alias
  std::uint32_t size = 0;
  int year = 1980, month = 1, day = 1;  // the modification date, local time
  int hour = 0, minute = 0, second = 0;
  std::string date_text() const;  // MM/DD/YY
};

enum class Access : std::uint8_t { Read, ReadWrite };

class DosFiles {
 public:
  // Drive letters (upper case) and their folders; C: is added as the
  // current folder when not given.
  explicit DosFiles(std::map<char, Drive> drives);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  char current_drive() const { return m_current_drive; }
  // The current directory of a drive, "\" for the root.
  std::string current_directory(char drive) const;
  bool has_drive(char drive) const { return m_drives.count(drive) != 0; }

  // The host path of a DOS path ("C:\DIR\NAME.EXT", "NAME.EXT", "..\X").
  // Components match the DOS names of the folder's entries (names in upper
  // case and aliases); the last may be new. Empty when the drive is
  // unknown, a folder on the way is missing, or the path would leave the
  // drive's folder (".." above the root, a symbolic link pointing out).
  std::optional<std::filesystem::path> resolve(std::string_view dos_path) const;
  // Whether a normal file of this name exists (the overwrite question).
  bool exists(std::string_view dos_path) const;

  // Handles are small positive numbers; 0 is failure (see last_failure()).
  // Read access is what READ, MERGE, INFO and CHECK need, and works on a
  // write-protected disk; read-write access fails on a file that cannot be
  // written.
  int open(std::string_view dos_path, Access access = Access::ReadWrite);
  // A new file, written beside the old one (which stays until close).
  int create(std::string_view dos_path);
  // Bytes read (0 at the end of the file) or written; -1 on a failure.
  long read(int handle, std::uint8_t* buffer, std::size_t count);
  long write(int handle, const std::uint8_t* buffer, std::size_t count);
  // Moves to `offset` bytes from the start of the file.
  bool seek(int handle, std::uint32_t offset);
  long position(int handle) const;  // -1 for an unknown handle
  long size(int handle) const;      // -1 for an unknown handle
  // Closes the file; a created file now replaces the old one. A created
  // file that cannot be finished, or that a write failed on, is dropped and
  // the old one kept.
  bool close(int handle);
  // Closes the file; a created file is dropped and the old one kept.
  // For a save that failed part-way.
  bool abandon(int handle);
  bool remove(std::string_view dos_path);
  // The handles open now, oldest first (the critical-error answers close
  // whatever a cancelled operation left open).
  std::vector<int> open_handles() const;

  // The normal files (no folders, no hidden files) of the pattern's folder
  // whose DOS names match its wildcards ("C:\PICS\*.PCX"), ordered by name.
  std::optional<DirEntry> find_first(std::string_view dos_pattern);
  std::optional<DirEntry> find_next();

  const DiskFailure& last_failure() const { return m_failure; }
  void set_critical_handler(CriticalHandler handler) { m_critical = std::move(handler); }
  // Called when a created file has replaced the old one and when a file was
  // deleted: the web page then writes its drive back to the browser's storage.
  void on_change(std::function<void()> listener) { m_changed = std::move(listener); }

  // Fault injection for tests (and the drive options of the command line).
  void set_drive_faults(char drive, DriveFaults faults);
  DriveFaults drive_faults(char drive) const;
  std::uint64_t bytes_written(char drive) const;
  // The next `times` calls of `operation` fail as if the host had reported
  // `host_errno` (EIO, ENOSPC, ENOENT, ...).
  void inject_host_error(FileOperation operation, int host_errno, int times = 1);
  // Where an open file lives (the temporary file for a created one).
  std::optional<std::filesystem::path> host_path(int handle) const;

 private:
  struct OpenFile {
    int fd = -1;
    char drive = 'C';
    Access access = Access::ReadWrite;
    std::filesystem::path path;       // where the file lives (or will)
    std::filesystem::path temporary;  // a created file being written, else empty
    // Why a write into the created file failed: it is incomplete, and
    // closing it drops it instead of putting it in place.
    std::optional<DiskFailure> spoiled;
  };
  struct DriveState {
    std::filesystem::path folder;
    DriveFaults faults;
    std::uint64_t written = 0;
  };
  struct Resolved {
    char drive = 'C';
    std::filesystem::path host;
    bool found = false;  // the last component exists
    std::filesystem::path root;  // the drive's folder, canonical
  };
  std::optional<Resolved> resolve_path(std::string_view dos_path, DiskError& why) const;
  OpenFile* find_open(int handle);
  const OpenFile* find_open(int handle) const;
  int injected(FileOperation operation);
  bool succeed();
  bool fail(DiskError error, FileOperation operation);
  // A host error in an operation: false to give up, true to retry.
  bool host_error(int host_errno, FileOperation operation, char drive);
  bool disk_error(DiskError error, FileOperation operation, char drive);
  void drop(OpenFile& file);
  long spoil(int handle);  // a write into the file failed: -1

  std::map<char, DriveState> m_drives;
  std::function<void()> m_changed;
  std::map<char, std::string> m_directories;
  char m_current_drive = 'C';
  std::map<int, OpenFile> m_open;
  int m_next_handle = 5;  // 0..4 are DOS's own handles
  unsigned m_next_temporary = 0;
  DiskFailure m_failure;
  CriticalHandler m_critical;
  std::map<FileOperation, std::vector<int>> m_injected;
  std::vector<DirEntry> m_found;
  std::size_t m_found_next = 0;
};

// DOS names of host names ---------------------------------------------------

// The DOS name of a host name that is a valid 8.3 name (upper case), or
// empty when it is not one.
std::string dos_name_of(std::string_view host_name);
// Whether an 8.3 DOS name matches a pattern with * and ? (case ignored).
bool dos_wildcard_match(std::string_view pattern, std::string_view dos_name);

struct FolderName {
  std::string dos;             // the name the program sees
  std::filesystem::path host;  // the entry
  bool directory = false;
};
// The entries of a host folder under their DOS names. Valid 8.3 names keep
// their name in upper case; the rest (and names that clash once case is
// ignored) get NAME~N.EXT aliases, given in the order of the host names, so
// the same folder always gives the same aliases. Hidden (dot) files and
// symbolic links that lead outside `root` are left out.
std::vector<FolderName> folder_names(const std::filesystem::path& folder, const std::filesystem::path& root);

}  // namespace veldra::platform
