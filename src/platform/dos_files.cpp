#include "platform/dos_files.h"

#include <cctype>
#include <cstdio>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace veldra::platform {

namespace fs = std::filesystem;

namespace {

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The entry of `folder` whose name matches `name` without regard to case;
// an exact match wins.
std::optional<fs::path> find_entry(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  if (fs::exists(folder / name, ec)) return folder / name;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (same_name(it->path().filename().string(), name)) return it->path();
  }
  return std::nullopt;
}

bool inside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  const fs::path r = fs::weakly_canonical(root, ec);
  const fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto ri = r.begin(), pi = p.begin();
  for (; ri != r.end(); ++ri, ++pi)
    if (pi == p.end() || *ri != *pi) return false;
  return true;
}

}  // namespace

DosFiles::DosFiles(std::map<char, fs::path> drives) : m_drives(std::move(drives)) {
  if (!m_drives.count('C')) m_drives['C'] = fs::current_path();
  for (const auto& [letter, folder] : m_drives) m_directories[letter] = "\\";
}

DosFiles::~DosFiles() {
  // Files still open were never finished: created ones are dropped.
  for (auto& [handle, open] : m_open) {
    std::fclose(open.file);
    std::error_code ec;
    if (!open.temporary.empty()) fs::remove(open.temporary, ec);
  }
}

std::string DosFiles::current_directory(char drive) const {
  const auto it = m_directories.find(drive);
  return it == m_directories.end() ? "\\" : it->second;
}

std::optional<fs::path> DosFiles::resolve(std::string_view dos_path) const {
  std::string path(dos_path);
  char drive = m_current_drive;
  if (path.size() >= 2 && path[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    path = path.substr(2);
  }
  const auto root_it = m_drives.find(drive);
  if (root_it == m_drives.end()) return std::nullopt;
  // Components from the drive's root.
  std::vector<std::string> parts;
  auto split_into = [&parts](const std::string& text) {
    std::string part;
    for (char c : text + "\\") {
      if (c == '\\' || c == '/') {
        if (part == "..") {
          if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
          parts.push_back(part);
        }
        part.clear();
      } else {
        part.push_back(c);
      }
    }
  };
  if (path.empty() || (path[0] != '\\' && path[0] != '/')) split_into(current_directory(drive));
  split_into(path);

  fs::path host = root_it->second;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto found = find_entry(host, parts[i]);
    if (found) {
      host = *found;
    } else if (i + 1 == parts.size()) {
      host /= parts[i];  // a new file
    } else {
      return std::nullopt;
    }
  }
  if (!inside(root_it->second, host)) return std::nullopt;
  return host;
}

bool DosFiles::exists(std::string_view dos_path) const {
  const auto host = resolve(dos_path);
  std::error_code ec;
  return host && fs::is_regular_file(*host, ec);
}

int DosFiles::open(std::string_view dos_path) {
  const auto host = resolve(dos_path);
  std::error_code ec;
  if (!host || !fs::is_regular_file(*host, ec)) return 0;
  std::FILE* f = std::fopen(host->c_str(), "r+b");
  if (!f) return 0;
  const int handle = m_next_handle++;
  m_open[handle] = {f, *host, {}};
  return handle;
}

int DosFiles::create(std::string_view dos_path) {
  const auto host = resolve(dos_path);
  std::error_code ec;
  if (!host || fs::is_directory(*host, ec)) return 0;
  fs::path temporary = *host;
  temporary += ".veldra-" + std::to_string(::getpid()) + "-" + std::to_string(m_next_handle) + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "w+b");
  if (!f) return 0;
  const int handle = m_next_handle++;
  m_open[handle] = {f, *host, temporary};
  return handle;
}

long DosFiles::read(int handle, std::uint8_t* buffer, std::size_t count) {
  const auto it = m_open.find(handle);
  if (it == m_open.end()) return -1;
  std::fseek(it->second.file, 0, SEEK_CUR);  // switching from writing to reading
  return static_cast<long>(std::fread(buffer, 1, count, it->second.file));
}

long DosFiles::write(int handle, const std::uint8_t* buffer, std::size_t count) {
  const auto it = m_open.find(handle);
  if (it == m_open.end()) return -1;
  std::fseek(it->second.file, 0, SEEK_CUR);
  return static_cast<long>(std::fwrite(buffer, 1, count, it->second.file));
}

bool DosFiles::seek(int handle, std::uint32_t offset) {
  const auto it = m_open.find(handle);
  return it != m_open.end() && std::fseek(it->second.file, static_cast<long>(offset), SEEK_SET) == 0;
}

bool DosFiles::close(int handle) {
  const auto it = m_open.find(handle);
  if (it == m_open.end()) return false;
  OpenFile open = it->second;
  m_open.erase(it);
  bool ok = std::fclose(open.file) == 0;
  std::error_code ec;
  if (!open.temporary.empty()) {
    if (ok) fs::rename(open.temporary, open.path, ec);
    if (!ok || ec) {
      fs::remove(open.temporary, ec);
      ok = false;
    }
  }
  return ok;
}

bool DosFiles::remove(std::string_view dos_path) {
  const auto host = resolve(dos_path);
  std::error_code ec;
  return host && fs::is_regular_file(*host, ec) && fs::remove(*host, ec);
}

}  // namespace veldra::platform
