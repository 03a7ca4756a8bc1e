/*
 * Keeps DOS drives in host folders: DOS paths are resolved one component at a time against each
 * folder's 8.3 names (valid names in upper case, other names as NAME~N aliases), and the result is
 * checked to stay inside the drive's folder. Open files are POSIX descriptors in a handle table; a
 * created file is written to a hidden temporary beside its target and renamed over it only when
 * close has synced it. Each operation ends through succeed, fail or disk_error, which set
 * last_failure; critical errors go to the installed handler, and a Retry answer loops back to
 * repeat the whole step. Injected host errors and drive faults are checked before the real system
 * call, so tests take the same paths as real failures. find_first gathers and sorts every match at
 * once, and find_next walks that list.
 */
#include "platform/dos_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldra::platform {

namespace fs = std::filesystem;

// Error kinds and which of them are critical ---------------------------------

const char* disk_error_name(DiskError error) {
  switch (error) {
    case DiskError::None: return "none";
    case DiskError::NoDrive: return "no such drive";
    case DiskError::NotFound: return "file not found";
    case DiskError::PathNotFound: return "path not found";
    case DiskError::BadName: return "bad name";
    case DiskError::AccessDenied: return "access denied";
    case DiskError::WriteProtected: return "write protected";
    case DiskError::DiskFull: return "disk full";
    case DiskError::IoError: return "i/o error";
    case DiskError::BadHandle: return "bad handle";
    case DiskError::NothingToWrite: return "nothing to write";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

const char* file_operation_name(FileOperation operation) {
  switch (operation) {
    case FileOperation::Open: return "open";
    case FileOperation::Create: return "create";
    case FileOperation::Read: return "read";
    case FileOperation::Write: return "write";
    case FileOperation::Seek: return "seek";
    case FileOperation::Close: return "close";
    case FileOperation::Delete: return "delete";
  }
  return "?";
}

DiskError disk_error_from_host(int host_errno) {
  switch (host_errno) {
    // Errno 0 maps to None, so an injected error of 0 cannot be told apart from no injection at
    // all.
    case 0: return DiskError::None;
    case ENOENT: return DiskError::NotFound;
    case ENOTDIR: return DiskError::PathNotFound;
    case ENAMETOOLONG: return DiskError::BadName;
    case EBADF: return DiskError::BadHandle;
    case EROFS: return DiskError::WriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DiskError::DiskFull;
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE: return DiskError::IoError;
    // Any errno not listed above counts as a refusal, which is_critical never passes to the
    // handler.
    default: return DiskError::AccessDenied;  // EACCES, EPERM, EISDIR, EMFILE, ...
  }
}

bool is_critical(DiskError error, FileOperation operation) {
  switch (error) {
    case DiskError::DiskFull:
    case DiskError::IoError: return true;
    // On open a write-protected disk is an ordinary refusal; on create, write, delete and the rest
    // it goes to the handler.
    case DiskError::WriteProtected: return operation != FileOperation::Open;
    default: return false;
  }
}

std::string DirEntry::date_text() const {
  char text[16];
  // Each field is cut to two digits, so 1995 prints as 95 and 2005 as 05.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
  return text;
}

// DOS names -------------------------------------------------------------------

namespace {

bool dos_char(unsigned char c) {
  // The range test keeps letters and digits to ASCII, whatever the locale's isalnum accepts among
  // high bytes.
  if (std::isalnum(c) && c < 0x80) return true;
  // The zero test is needed because strchr finds the terminating NUL, so a zero byte would
  // otherwise pass as allowed.
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

char upper(char c) {
  // The cast to unsigned char keeps toupper defined for bytes above 0x7F.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string upper_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

// A typed path component the way DOS takes it: the name cut to 8
// characters and the extension to 3, in upper case. Empty when it holds a
// character DOS does not allow in names (wildcards among them).
std::string dos_component(std::string_view typed) {
  // Only the first dot splits the name; "LONGNAME.TIFF" becomes "LONGNAME.TIF", while "A.B.C"
  // keeps "B.C" as its extension and fails in dos_name_of because '.' is not a DOS character.
  const std::size_t dot = typed.find('.');
  std::string_view name = typed.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : typed.substr(dot + 1);
  name = name.substr(0, 8);
  ext = ext.substr(0, 3);
  const std::string joined = ext.empty() ? std::string(name) : std::string(name) + "." + std::string(ext);
  return dos_name_of(joined);
}

// The characters of a host name part usable in an alias: blanks and
// periods dropped, other characters DOS does not allow (a run of non-ASCII
// bytes counts once) become "_".
std::string alias_part(std::string_view part, std::size_t limit) {
  std::string out;
  bool in_wide = false;
  // Example: "Straße" gives "STRA_E", because the two-byte ß is one run of high bytes and becomes
  // a single "_".
  for (char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      if (!in_wide) out.push_back('_');
      in_wide = true;
      continue;
    }
    in_wide = false;
    if (c == ' ' || c == '.') continue;
    out.push_back(dos_char(c) ? upper(ch) : '_');
  }
  // The cut comes after the mapping, so the limit counts output characters, not host bytes.
  if (out.size() > limit) out.resize(limit);
  return out;
}

fs::path canonical_or_empty(const fs::path& path) {
  std::error_code ec;
  fs::path result = fs::canonical(path, ec);
  return ec ? fs::path() : result;
}

// Whether `path` (canonical) lies in `root` (canonical) or is it.
bool inside(const fs::path& root, const fs::path& path) {
  // An empty path is what canonical_or_empty returns on failure, so anything that could not be
  // resolved counts as outside.
  if (root.empty() || path.empty()) return false;
  auto ri = root.begin(), pi = path.begin();
  // Whole components are compared, so root /a/b does not contain /a/bc, though a plain string
  // prefix test would say it does.
  for (; ri != root.end(); ++ri, ++pi)
    if (pi == path.end() || *ri != *pi) return false;
  return true;
}

// The FCB form of a name or pattern: 8 name and 3 extension characters,
// padded with blanks; "*" fills the rest of its field with "?".
std::string fcb_form(std::string_view text) {
  std::string out(11, ' ');
  const std::size_t dot = text.find('.');
  auto fill = [&out](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(out.begin() + static_cast<long>(at + i), out.begin() + static_cast<long>(at + width), '?');
        return;
      }
      out[at + i] = upper(part[i]);
    }
  };
  fill(text.substr(0, dot), 0, 8);
  // With no dot the extension field stays blank, so the pattern "*" matches only names without an
  // extension, while "*.*" matches every name.
  if (dot != std::string_view::npos) fill(text.substr(dot + 1), 8, 3);
  return out;
}

}  // namespace

std::string dos_name_of(std::string_view host_name) {
  const std::size_t dot = host_name.find('.');
  const std::string_view name = host_name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : host_name.substr(dot + 1);
  // Example: "README." has a dot with nothing after it and is rejected by the next test;
  // ".profile" has an empty name and is rejected here.
  if (name.empty() || name.size() > 8 || ext.size() > 3) return {};
  if (dot != std::string_view::npos && ext.empty()) return {};
  for (char c : name)
    if (!dos_char(static_cast<unsigned char>(c))) return {};
  for (char c : ext)
    if (!dos_char(static_cast<unsigned char>(c))) return {};
  // The whole host name is returned upper-cased; the checks above ensure it is a single 8.3 name.
  return upper_text(host_name);
}

bool dos_wildcard_match(std::string_view pattern, std::string_view dos_name) {
  if (pattern.empty() || dos_name.empty()) return false;
  const std::string p = fcb_form(pattern);
  const std::string n = fcb_form(dos_name);
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

std::vector<FolderName> folder_names(const fs::path& folder, const fs::path& root) {
  struct Host {
    std::string name;
    fs::path path;
    bool directory;
  };
  std::vector<Host> hosts;
  std::error_code ec;
  // An error from the iterator ends the listing with the entries gathered so far rather than
  // failing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // hidden
    std::error_code entry_ec;
    // A broken link has no canonical path, so canonical_or_empty gives an empty path and inside
    // leaves it out.
    if (it->is_symlink(entry_ec) && !inside(root, canonical_or_empty(it->path()))) continue;
    const fs::file_status status = fs::status(it->path(), entry_ec);
    // Entries whose status cannot be read are skipped, as are devices, sockets and other entries
    // that are neither folders nor regular files.
    if (entry_ec) continue;
    if (fs::is_directory(status)) {
      hosts.push_back({std::move(name), it->path(), true});
    } else if (fs::is_regular_file(status)) {
      hosts.push_back({std::move(name), it->path(), false});
    }
  }
  // Sorting by the byte order of host names makes the alias numbering the same for the same folder
  // contents.
  std::sort(hosts.begin(), hosts.end(), [](const Host& a, const Host& b) { return a.name < b.name; });

  std::vector<FolderName> names;
  std::set<std::string> taken;
  std::vector<const Host*> aliased;
  for (const Host& host : hosts) {
    std::string dos = dos_name_of(host.name);
    // Valid names are all placed before any alias is made, so an alias can never take a real 8.3
    // name. On a clash the host name sorting first keeps the name: "README.TXT" sorts before
    // "readme.txt", so the latter gets README~1.TXT.
    if (!dos.empty() && taken.insert(dos).second) {
      names.push_back({std::move(dos), host.path, host.directory});
    } else {
      aliased.push_back(&host);
    }
  }
  for (const Host* host : aliased) {
    // Aliases split at the last dot, unlike dos_name_of: "a.b.c" gives basis "AB" and extension
    // "C".
    const std::size_t dot = host->name.rfind('.');
    std::string basis = alias_part(std::string_view(host->name).substr(0, dot), 6);
    const std::string ext =
        dot == std::string::npos ? std::string() : alias_part(std::string_view(host->name).substr(dot + 1), 3);
    if (basis.empty()) basis = "_";
    for (unsigned n = 1;; ++n) {
      const std::string number = "~" + std::to_string(n);
      // The basis shrinks as the number grows: "LONGNA" with "~1" gives "LONGNA~1", but with "~10"
      // gives "LONGN~10", always eight characters at most.
      std::string alias = basis.substr(0, 8 - number.size()) + number;
      if (!ext.empty()) alias += "." + ext;
      if (taken.insert(alias).second) {
        names.push_back({std::move(alias), host->path, host->directory});
        break;
      }
    }
  }
  return names;
}

// The drives ------------------------------------------------------------------

DosFiles::DosFiles(std::map<char, Drive> drives) {
  // The written-byte count of each drive starts at zero here and only grows through write.
  for (auto& [letter, drive] : drives) m_drives[letter] = {std::move(drive.folder), drive.faults, 0};
  // A drive map without C still gets C as the folder the process runs in, which matches the
  // default current drive.
  if (!m_drives.count('C')) m_drives['C'] = {fs::current_path(), {}, 0};
  // Every drive starts in its root directory.
  for (const auto& [letter, drive] : m_drives) m_directories[letter] = "\\";
}

DosFiles::~DosFiles() {
  // Files still open were never finished: created ones are dropped.
  for (auto& [handle, open] : m_open) drop(open);
}

std::string DosFiles::current_directory(char drive) const {
  const auto it = m_directories.find(drive);
  return it == m_directories.end() ? "\\" : it->second;
}

void DosFiles::set_drive_faults(char drive, DriveFaults faults) {
  const auto it = m_drives.find(drive);
  if (it != m_drives.end()) it->second.faults = faults;
}

DriveFaults DosFiles::drive_faults(char drive) const {
  const auto it = m_drives.find(drive);
  return it == m_drives.end() ? DriveFaults{} : it->second.faults;
}

std::uint64_t DosFiles::bytes_written(char drive) const {
  const auto it = m_drives.find(drive);
  return it == m_drives.end() ? 0 : it->second.written;
}

void DosFiles::inject_host_error(FileOperation operation, int host_errno, int times) {
  // Errors queue per operation in the order given; injected() takes them from the front, one per
  // call.
  for (int i = 0; i < times; ++i) m_injected[operation].push_back(host_errno);
}

int DosFiles::injected(FileOperation operation) {
  auto it = m_injected.find(operation);
  if (it == m_injected.end() || it->second.empty()) return 0;
  const int host_errno = it->second.front();
  it->second.erase(it->second.begin());
  return host_errno;
}

std::optional<fs::path> DosFiles::host_path(int handle) const {
  const OpenFile* file = find_open(handle);
  if (!file) return std::nullopt;
  // A created file reports its temporary, since its target is not replaced until close.
  return file->temporary.empty() ? file->path : file->temporary;
}

// Paths -----------------------------------------------------------------------

std::optional<DosFiles::Resolved> DosFiles::resolve_path(std::string_view dos_path, DiskError& why) const {
  std::string path(dos_path);
  char drive = m_current_drive;
  // A drive letter prefix is upper-cased, so "c:" and "C:" name the same drive.
  if (path.size() >= 2 && path[1] == ':') {
    drive = upper(path[0]);
    path = path.substr(2);
  }
  const auto drive_it = m_drives.find(drive);
  if (drive_it == m_drives.end()) {
    why = DiskError::NoDrive;
    return std::nullopt;
  }
  // Components from the drive's root; ".." above the root leaves the drive.
  std::vector<std::string> parts;
  bool above_root = false;
  // Both separators split components, "." is skipped and ".." removes the previous component; ".."
  // with nothing left sets above_root, which stays set even if later components would come back
  // down.
  auto split_into = [&](const std::string& text) {
    std::string part;
    for (char c : text + "\\") {
      if (c == '\\' || c == '/') {
        if (part == "..") {
          if (parts.empty()) above_root = true;
          else parts.pop_back();
        } else if (!part.empty() && part != ".") {
          parts.push_back(part);
        }
        part.clear();
      } else {
        part.push_back(c);
      }
    }
  };
  // A path not starting with a separator is taken relative to the drive's current directory, whose
  // components go in first.
  if (path.empty() || (path[0] != '\\' && path[0] != '/')) split_into(current_directory(drive));
  split_into(path);
  if (above_root) {
    why = DiskError::PathNotFound;
    return std::nullopt;
  }

  const fs::path root = canonical_or_empty(drive_it->second.folder);
  if (root.empty()) {
    why = DiskError::PathNotFound;
    return std::nullopt;
  }
  // With no components (the root itself) the result is the root and counts as found.
  Resolved resolved{drive, root, true, root};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // The typed component is cut to 8.3 and upper-cased, so matching against the folder's DOS
    // names ignores case; a wildcard or other disallowed character gives BadName.
    const std::string name = dos_component(parts[i]);
    if (name.empty()) {
      why = DiskError::BadName;
      return std::nullopt;
    }
    const auto names = folder_names(resolved.host, root);
    const auto entry =
        std::find_if(names.begin(), names.end(), [&name](const FolderName& n) { return n.dos == name; });
    // A folder on the way must be a directory; only the last component may be a file.
    if (entry != names.end() && (last || entry->directory)) {
      resolved.host = entry->host;
    } else if (entry == names.end() && last) {
      // The new name is added in its DOS form, so files created through here get upper-case host
      // names.
      resolved.host /= name;  // a new file
      resolved.found = false;
      // Unless a host entry the program may not see has that name: a link
      // leading out of the drive, a device, a socket.
      std::error_code ec;
      // symlink_status does not follow links, so it sees entries that folder_names left out: links
      // leading out of the drive give PathNotFound, and devices, sockets and other non-file
      // entries give AccessDenied.
      const fs::file_status hidden = fs::symlink_status(resolved.host, ec);
      if (!ec && fs::exists(hidden)) {
        why = fs::is_symlink(hidden) ? DiskError::PathNotFound : DiskError::AccessDenied;
        return std::nullopt;
      }
    } else {
      why = DiskError::PathNotFound;
      return std::nullopt;
    }
  }
  // Entries were checked as they were taken; this holds the whole path to
  // it too, whatever happened to the folders since.
  std::error_code ec;
  // weakly_canonical resolves whatever prefix exists, so this check also covers a final component
  // that does not exist yet.
  const fs::path final_path = fs::weakly_canonical(resolved.host, ec);
  if (ec || !inside(root, final_path)) {
    why = DiskError::PathNotFound;
    return std::nullopt;
  }
  return resolved;
}

std::optional<fs::path> DosFiles::resolve(std::string_view dos_path) const {
  DiskError why = DiskError::None;
  const auto resolved = resolve_path(dos_path, why);
  if (!resolved) return std::nullopt;
  return resolved->host;
}

bool DosFiles::exists(std::string_view dos_path) const {
  DiskError why = DiskError::None;
  const auto resolved = resolve_path(dos_path, why);
  std::error_code ec;
  // Only a regular file counts; a folder of that name does not.
  return resolved && resolved->found && fs::is_regular_file(resolved->host, ec);
}

// Failures --------------------------------------------------------------------

bool DosFiles::succeed() {
  m_failure = {};
  return true;
}

bool DosFiles::fail(DiskError error, FileOperation operation) {
  // Returning false lets callers returning int write return fail(...) and give 0, the failed
  // handle, while the ?: 0 : -1 forms always give -1.
  m_failure = {error, operation, false, std::nullopt};
  return false;
}

bool DosFiles::disk_error(DiskError error, FileOperation operation, char drive) {
  if (!is_critical(error, operation)) return fail(error, operation);
  // With no handler installed, a critical error is treated as if the answer were Cancel.
  const CriticalAnswer answer = m_critical ? m_critical(CriticalError{error, operation, drive}) : CriticalAnswer::Cancel;
  // On Retry m_failure is left as it was and the caller loops back to repeat the operation.
  if (answer == CriticalAnswer::Retry) return true;
  m_failure = {error, operation, true, answer};
  return false;
}

bool DosFiles::host_error(int host_errno, FileOperation operation, char drive) {
  return disk_error(disk_error_from_host(host_errno), operation, drive);
}

DosFiles::OpenFile* DosFiles::find_open(int handle) {
  const auto it = m_open.find(handle);
  return it == m_open.end() ? nullptr : &it->second;
}

const DosFiles::OpenFile* DosFiles::find_open(int handle) const {
  const auto it = m_open.find(handle);
  return it == m_open.end() ? nullptr : &it->second;
}

void DosFiles::drop(OpenFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
}

// Files -----------------------------------------------------------------------

int DosFiles::open(std::string_view dos_path, Access access) {
  const FileOperation op = FileOperation::Open;
  // Each Retry starts again from path resolution, so changes the handler made to folders or drive
  // faults are seen.
  for (;;) {
    DiskError why = DiskError::None;
    const auto resolved = resolve_path(dos_path, why);
    if (!resolved) return fail(why, op);
    std::error_code ec;
    if (!resolved->found) return fail(DiskError::NotFound, op);
    if (!fs::is_regular_file(resolved->host, ec)) return fail(DiskError::AccessDenied, op);
    // m_drives holds this drive, since resolve_path only returns drives it found.
    if (access == Access::ReadWrite && m_drives[resolved->drive].faults.read_only) {
      if (disk_error(DiskError::WriteProtected, op, resolved->drive)) continue;
      return 0;
    }
    if (const int e = injected(op)) {
      if (host_error(e, op, resolved->drive)) continue;
      return 0;
    }
    // O_CLOEXEC keeps the descriptor from being inherited by programs the host process starts.
    const int fd = ::open(resolved->host.c_str(), (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
      if (host_error(errno, op, resolved->drive)) continue;
      return 0;
    }
    struct stat st {};
    // The entry is checked again through the descriptor, since it could have been replaced by
    // something other than a regular file after the is_regular_file test.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return fail(DiskError::AccessDenied, op);
    }
    const int handle = m_next_handle++;
    // An empty temporary marks a file opened in place: close just closes it and writes go straight
    // into it.
    m_open[handle] = {fd, resolved->drive, access, resolved->host, {}};
    succeed();
    return handle;
  }
}

int DosFiles::create(std::string_view dos_path) {
  const FileOperation op = FileOperation::Create;
  for (;;) {
    DiskError why = DiskError::None;
    const auto resolved = resolve_path(dos_path, why);
    if (!resolved) return fail(why, op);
    std::error_code ec;
    struct stat old {};
    // The old file's mode is read now so the replacement can be given the same permissions.
    const bool replaces = resolved->found && ::stat(resolved->host.c_str(), &old) == 0;
    if (resolved->found && !fs::is_regular_file(resolved->host, ec)) return fail(DiskError::AccessDenied, op);
    if (m_drives[resolved->drive].faults.read_only) {
      if (disk_error(DiskError::WriteProtected, op, resolved->drive)) continue;
      return 0;
    }
    if (const int e = injected(op)) {
      if (host_error(e, op, resolved->drive)) continue;
      return 0;
    }
    // A hidden name beside the target, so that listings never show it.
    const fs::path temporary =
        resolved->host.parent_path() / ("." + resolved->host.filename().string() + ".veldra-" +
                                        std::to_string(::getpid()) + "-" + std::to_string(m_next_temporary++) +
                                        ".tmp");
    // O_EXCL refuses an existing name; the process id and a counter that only grows keep each
    // temporary name distinct.
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (host_error(errno, op, resolved->drive)) continue;
      return 0;
    }
    // A failure to copy the mode is ignored; the file keeps the mode it was created with.
    if (replaces) (void)::fchmod(fd, old.st_mode & 07777);
    const int handle = m_next_handle++;
    m_open[handle] = {fd, resolved->drive, Access::ReadWrite, resolved->host, temporary};
    succeed();
    return handle;
  }
}

long DosFiles::read(int handle, std::uint8_t* buffer, std::size_t count) {
  const FileOperation op = FileOperation::Read;
  // fail always returns false, so these forms always return -1 and record BadHandle.
  if (!find_open(handle)) return fail(DiskError::BadHandle, op) ? 0 : -1;
  std::size_t got = 0;
  while (got < count) {
    // Looked up again each time: the critical-error handler may close it.
    OpenFile* file = find_open(handle);
    if (!file) return fail(DiskError::BadHandle, op) ? 0 : -1;
    if (const int e = injected(op)) {
      if (host_error(e, op, file->drive)) continue;
      return -1;
    }
    // Reads repeat until count bytes arrive or the file ends, so a short result means the end of
    // the file was reached.
    const ssize_t n = ::read(file->fd, buffer + got, count - got);
    if (n < 0) {
      // An interrupted read is repeated at once, without going to the handler.
      if (errno == EINTR || host_error(errno, op, file->drive)) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  succeed();
  return static_cast<long>(got);
}

long DosFiles::write(int handle, const std::uint8_t* buffer, std::size_t count) {
  const FileOperation op = FileOperation::Write;
  if (!find_open(handle)) return fail(DiskError::BadHandle, op) ? 0 : -1;
  // A zero-byte write is refused before any check, so it never touches the file or the drive's
  // byte count.
  if (count == 0) return fail(DiskError::NothingToWrite, op) ? 0 : -1;
  std::size_t put = 0;
  while (put < count) {
    OpenFile* file = find_open(handle);
    if (!file) return fail(DiskError::BadHandle, op) ? 0 : -1;
    if (file->access != Access::ReadWrite) return fail(DiskError::AccessDenied, op) ? 0 : -1;
    DriveState& drive = m_drives[file->drive];
    if (drive.faults.read_only) {
      if (disk_error(DiskError::WriteProtected, op, file->drive)) continue;
      return spoil(handle);
    }
    if (const int e = injected(op)) {
      if (host_error(e, op, file->drive)) continue;
      return spoil(handle);
    }
    std::size_t chunk = count - put;
    // Example: with full_after 1000, 900 bytes already written and 300 asked for, this pass writes
    // 100; the next pass finds no room and raises DiskFull, which Retry can only get past if the
    // drive's faults are changed.
    if (drive.faults.full_after) {
      const std::uint64_t limit = *drive.faults.full_after;
      const std::uint64_t room = drive.written >= limit ? 0 : limit - drive.written;
      if (room == 0) {
        if (disk_error(DiskError::DiskFull, op, file->drive)) continue;
        return spoil(handle);
      }
      chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, room));
    }
    const ssize_t n = ::write(file->fd, buffer + put, chunk);
    if (n < 0) {
      if (errno == EINTR || host_error(errno, op, file->drive)) continue;
      return spoil(handle);
    }
    put += static_cast<std::size_t>(n);
    // Only bytes the host accepted are counted toward the drive's full_after limit.
    drive.written += static_cast<std::uint64_t>(n);
  }
  succeed();
  return static_cast<long>(put);
}

long DosFiles::spoil(int handle) {
  // Only a created file is marked, with the failure just recorded; a file opened in place keeps
  // whatever bytes reached it.
  if (OpenFile* file = find_open(handle); file && !file->temporary.empty()) file->spoiled = m_failure;
  return -1;
}

bool DosFiles::seek(int handle, std::uint32_t offset) {
  const FileOperation op = FileOperation::Seek;
  for (;;) {
    OpenFile* file = find_open(handle);
    if (!file) return fail(DiskError::BadHandle, op);
    if (const int e = injected(op)) {
      if (host_error(e, op, file->drive)) continue;
      return false;
    }
    // The 32-bit DOS offset always fits off_t, so no offset is refused before reaching lseek.
    if (::lseek(file->fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
      if (host_error(errno, op, file->drive)) continue;
      return false;
    }
    return succeed();
  }
}

long DosFiles::position(int handle) const {
  const OpenFile* file = find_open(handle);
  if (!file) return -1;
  // lseek gives -1 on a host error, which passes straight through.
  return static_cast<long>(::lseek(file->fd, 0, SEEK_CUR));
}

long DosFiles::size(int handle) const {
  const OpenFile* file = find_open(handle);
  struct stat st {};
  if (!file || ::fstat(file->fd, &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

bool DosFiles::close(int handle) {
  const FileOperation op = FileOperation::Close;
  {
    OpenFile* file = find_open(handle);
    if (!file) return fail(DiskError::BadHandle, op);
    if (file->temporary.empty()) {
      ::close(file->fd);
      m_open.erase(handle);
      return succeed();
    }
    // A spoiled file is dropped, and close reports the write failure that spoiled it rather than a
    // close failure.
    if (file->spoiled) {
      const DiskFailure failure = *file->spoiled;
      drop(*file);
      m_open.erase(handle);
      m_failure = failure;
      return false;
    }
  }
  // A created file: its bytes must be on the disk before it replaces the
  // old file. A device or space failure shows here, and may be retried.
  for (;;) {
    OpenFile* file = find_open(handle);
    if (!file) return fail(DiskError::BadHandle, op);
    int e = injected(op);
    // The sync comes before the rename so the data is on the disk before it replaces the old file;
    // rename then swaps the two in one step.
    if (!e && ::fsync(file->fd) != 0) e = errno;
    if (!e && ::rename(file->temporary.c_str(), file->path.c_str()) != 0) e = errno;
    if (!e) {
      ::close(file->fd);
      m_open.erase(handle);
      // The change listener runs only once the new file is in place, never for a dropped one.
      if (m_changed) m_changed();
      return succeed();
    }
    const char drive = file->drive;
    if (host_error(e, op, drive)) continue;
    const DiskFailure failure = m_failure;
    // The handle is looked up again because the handler may already have closed or abandoned it.
    if (OpenFile* still = find_open(handle)) {
      drop(*still);
      m_open.erase(handle);
    }
    // close reports the failure recorded by host_error for the failed sync or rename.
    m_failure = failure;
    return false;
  }
}

std::vector<int> DosFiles::open_handles() const {
  std::vector<int> handles;
  // The map is ordered by handle, and handles are handed out in increasing order, so the oldest
  // comes first.
  for (const auto& entry : m_open) handles.push_back(entry.first);
  return handles;
}

bool DosFiles::abandon(int handle) {
  OpenFile* file = find_open(handle);
  if (!file) return fail(DiskError::BadHandle, FileOperation::Close);
  // Unlike close, nothing is synced or renamed: a created file's temporary is deleted and its
  // target left as it was.
  drop(*file);
  m_open.erase(handle);
  return succeed();
}

bool DosFiles::remove(std::string_view dos_path) {
  const FileOperation op = FileOperation::Delete;
  for (;;) {
    DiskError why = DiskError::None;
    const auto resolved = resolve_path(dos_path, why);
    if (!resolved) return fail(why, op);
    std::error_code ec;
    if (!resolved->found) return fail(DiskError::NotFound, op);
    if (!fs::is_regular_file(resolved->host, ec)) return fail(DiskError::AccessDenied, op);
    if (m_drives[resolved->drive].faults.read_only) {
      if (disk_error(DiskError::WriteProtected, op, resolved->drive)) continue;
      return false;
    }
    int e = injected(op);
    // An injected error stands in for the unlink, which is then not attempted.
    if (!e && ::unlink(resolved->host.c_str()) != 0) e = errno;
    if (e) {
      if (host_error(e, op, resolved->drive)) continue;
      return false;
    }
    if (m_changed) m_changed();
    return succeed();
  }
}

// Directory search ------------------------------------------------------------

std::optional<DirEntry> DosFiles::find_first(std::string_view dos_pattern) {
  m_found.clear();
  m_found_next = 0;
  const FileOperation op = FileOperation::Open;
  // The folder part ("C:\PICS", "C:", "") and the file part ("*.PCX").
  const std::size_t prefix = dos_pattern.size() >= 2 && dos_pattern[1] == ':' ? 2 : 0;
  const std::size_t cut = dos_pattern.find_last_of("\\/");
  std::string folder;
  std::string_view pattern;
  if (cut == std::string_view::npos || cut < prefix) {
    folder = std::string(dos_pattern.substr(0, prefix));
    pattern = dos_pattern.substr(prefix);
  } else {
    folder = std::string(dos_pattern.substr(0, cut + 1));
    pattern = dos_pattern.substr(cut + 1);
  }
  if (pattern.empty()) {
    // A pattern that ends in a separator, or an empty one, matches nothing; search failures are
    // reported as Open operations.
    fail(DiskError::NotFound, op);
    return std::nullopt;
  }
  // The "." is skipped while resolving, so the folder itself must be the last, existing component;
  // a missing folder comes back as not found and gives PathNotFound.
  folder += ".";  // the folder itself: "C:\PICS\." or "C:."
  DiskError why = DiskError::None;
  const auto resolved = resolve_path(folder, why);
  std::error_code ec;
  if (!resolved || !resolved->found || !fs::is_directory(resolved->host, ec)) {
    fail(resolved ? DiskError::PathNotFound : why, op);
    return std::nullopt;
  }
  for (const FolderName& name : folder_names(resolved->host, resolved->root)) {
    // Folders are left out of the results, even when their names match the pattern.
    if (name.directory || !dos_wildcard_match(pattern, name.dos)) continue;
    struct stat st {};
    if (::stat(name.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    DirEntry entry;
    entry.name = name.dos;
    // Sizes beyond 32 bits are capped at 0xFFFFFFFF.
    entry.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
    std::tm tm{};
    const std::time_t when = st.st_mtime;
    // If the local time cannot be worked out, the entry keeps its defaults of midnight on 1
    // January 1980.
    if (::localtime_r(&when, &tm)) {
      // DOS dates run from 1980 to 2107.
      if (tm.tm_year < 80) {
        // Earlier times become midnight on 1 January 1980; later ones below become midnight on 31
        // December 2107.
        tm = std::tm{};
        tm.tm_year = 80;
        tm.tm_mday = 1;
      } else if (tm.tm_year > 207) {
        tm = std::tm{};
        tm.tm_year = 207;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
      }
      entry.year = tm.tm_year + 1900;
      entry.month = tm.tm_mon + 1;
      entry.day = tm.tm_mday;
      entry.hour = tm.tm_hour;
      entry.minute = tm.tm_min;
      entry.second = tm.tm_sec;
    }
    m_found.push_back(std::move(entry));
  }
  // Re-sorted by DOS name, because the order of host names and of the aliases made from them can
  // differ.
  std::sort(m_found.begin(), m_found.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return find_next();
}

std::optional<DirEntry> DosFiles::find_next() {
  if (m_found_next >= m_found.size()) {
    // Running past the last match, or calling with no search, fails with NotFound and leaves the
    // cursor where it is.
    fail(DiskError::NotFound, FileOperation::Open);
    return std::nullopt;
  }
  succeed();
  return m_found[m_found_next++];
}

}  // namespace veldra::platform
