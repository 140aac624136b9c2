#include "core/files/document_format.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "core/text/text_encoding.h"

namespace paperlark {

const std::vector<std::string>& text_extensions() {
  static const std::vector<std::string> extensions = {
      "txt",  "text",  "log",   "csv",    "tsv",    "json",      "jsonc",         "xml",          "yml",
      "yaml", "toml",  "ini",   "cfg",    "conf",   "config",    "env",           "gitignore",    "gitattributes",
      "editorconfig", "npmrc", "css", "scss", "sass", "less",    "js",            "jsx",          "ts",
      "tsx",  "mjs",   "cjs",   "vue",    "svelte", "astro",     "py",            "rb",           "php",
      "java", "kt",    "kts",   "cs",     "c",      "h",         "cpp",           "cc",           "cxx",
      "hpp",  "rs",    "go",    "swift",  "sh",     "bash",      "zsh",           "fish",         "ps1",
      "psm1", "bat",   "cmd",   "sql",    "lua",    "pl",        "r",             "dockerfile",   "makefile"};
  return extensions;
}

std::optional<std::string> file_extension(std::string_view path) {
  std::string name = std::filesystem::path(path).filename().string();
  if (name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string extension = name.substr(dot + 1);
  if (!is_utf8(extension)) return std::nullopt;
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

std::string document_format(std::string_view path) {
  static const std::unordered_map<std::string, std::string> formats = [] {
    std::unordered_map<std::string, std::string> map = {
        {"md", "md"},     {"markdown", "md"}, {"mdx", "mdx"},    {"pdf", "pdf"},    {"html", "html"},
        {"htm", "html"},  {"docx", "docx"},   {"png", "image"},  {"jpg", "image"},  {"jpeg", "image"},
        {"gif", "image"}, {"webp", "image"},  {"avif", "image"}, {"bmp", "image"},  {"svg", "image"},
        {"ico", "image"},
    };
    for (const auto& extension : text_extensions()) map.emplace(extension, "txt");
    return map;
  }();
  std::optional<std::string> extension = file_extension(path);
  if (!extension) return "txt";
  auto it = formats.find(*extension);
  return it == formats.end() ? "unknown" : it->second;
}

std::optional<std::string> image_mime_type(std::string_view path) {
  static const std::unordered_map<std::string, std::string> types = {
      {"png", "image/png"},   {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
      {"webp", "image/webp"}, {"avif", "image/avif"}, {"bmp", "image/bmp"},   {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
  };
  std::optional<std::string> extension = file_extension(path);
  if (!extension) return std::nullopt;
  auto it = types.find(*extension);
  if (it == types.end()) return std::nullopt;
  return it->second;
}

FileFingerprint file_fingerprint_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw std::system_error(errno, std::generic_category());
  return file_fingerprint_of(info);
}

FileFingerprint file_fingerprint_of(const struct stat& info) {
  FileFingerprint fingerprint;
  fingerprint.size = static_cast<std::uint64_t>(info.st_size);
  if (info.st_mtim.tv_sec >= 0) {
    fingerprint.mtime_ms = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  }
  return fingerprint;
}

}  // namespace paperlark
