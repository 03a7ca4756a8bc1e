/*
 * Makes a uniquely named folder under the system temporary directory with mkdtemp. Its destructor
 * removes the folder and everything in it. Copying is deleted, so only one object owns and removes
 * each folder.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace veldra::test_support {

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "veldra") {
    std::string pattern = (std::filesystem::temp_directory_path() / (tag + "-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX inside the string's buffer, so pattern holds the real
    // name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
    m_path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    // Removal errors are discarded so the destructor never throws.
    std::filesystem::remove_all(m_path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

}  // namespace veldra::test_support
