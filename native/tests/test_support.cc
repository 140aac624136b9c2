/*
 * Gives tests a throwaway directory and whole-file byte helpers. TempDir makes a uniquely named
 * directory under the system temp path and deletes it with its contents when destroyed. write_file
 * and read_file move raw bytes with no newline translation.
 */
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace paperlark::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "paperlark-test-XXXXXX").string();
  // mkdtemp fills in the trailing XXXXXX inside the string's own buffer, so pattern must stay
  // writable. On failure the constructor throws and no directory exists.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Every error lands in ec rather than being thrown, so the destructor never throws; a failed
  // cleanup only leaves the directory behind.
  std::error_code ec;
  // Restore write permission on folders a test made read-only.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace paperlark::testing
