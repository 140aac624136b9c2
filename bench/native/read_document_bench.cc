// Host-side time of read_document for a 20 MiB UTF-8 file and a 20 MiB
// windows-1252 file, as ratios against reading the same bytes into memory
// (open, size, read into a string), measured in the same run from the page
// cache. Prints the medians and, last, one RESULT line per file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_state.h"
#include "commands/document_commands.h"
#include "persistence.h"
#include "text_encoding.h"

namespace {

using Clock = std::chrono::steady_clock;
// Both test files are cut or padded to exactly this size, 20 × 1024 × 1024 = 20,971,520 bytes.
constexpr std::size_t kFileSize = 20 * 1024 * 1024;
// Odd, so the median is a real sample: with 21 runs it is the eleventh fastest, index 10 after
// sorting.
constexpr int kRuns = 21;

// The baseline: one allocation sized from fstat, then read(2) until that many bytes arrive, since
// a single read may return fewer.
std::string read_plain(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open failed");
  struct stat info {};
  ::fstat(fd, &info);
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return bytes;
}

// Takes the vector by value so sorting leaves the caller's samples alone; index size/2 is the
// middle for an odd count.
double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Runs the two alternately, so that both see the same load on the machine;
// the medians of each, in milliseconds.
template <typename A, typename B>
std::pair<double, double> median_ms(A&& a, B&& b) {
  std::vector<double> first, second;
  for (int i = 0; i < kRuns; ++i) {
    auto start = Clock::now();
    a();
    first.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
    b();
    second.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return {median(first), median(second)};
}

// Paragraphs of the kind people keep in notes: mostly ASCII, with accents,
// dashes, quotes and the odd word in another script.
std::string text_of_size(const std::vector<std::string>& paragraphs) {
  // Cycles through the paragraphs, each followed by a blank line, until the size is reached; the
  // extra 4096 bytes of capacity cover the last paragraph's overshoot.
  std::string text;
  text.reserve(kFileSize + 4096);
  std::size_t i = 0;
  while (text.size() < kFileSize) {
    text += paragraphs[i % paragraphs.size()];
    text += "\n\n";
    ++i;
  }
  return text;
}

// Exactly 20 MiB: cut at a character boundary (UTF-8 or single-byte text)
// and filled up with line breaks.
std::string exactly_20_mib(std::string bytes) {
  // Leaves 8 bytes of room, then drops a cut character: trailing continuation bytes (10xxxxxx) go
  // first, then the lead byte. A cut after E2 82 of the three-byte euro sign pops 82, then E2.
  bytes.resize(std::min(bytes.size(), kFileSize - 8));
  while (!bytes.empty() && (static_cast<unsigned char>(bytes.back()) & 0xC0) == 0x80) bytes.pop_back();
  // A complete last character may be dropped as well, and in windows-1252 text single bytes at
  // 0x80 and above go the same way; both only shorten the text at a boundary.
  if (!bytes.empty() && static_cast<unsigned char>(bytes.back()) >= 0xC0) bytes.pop_back();
  // Padding with line breaks brings both files to exactly kFileSize.
  bytes.resize(kFileSize, '\n');
  return bytes;
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  // Binary mode, so the bytes reach the file unchanged; trunc replaces any earlier contents.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int run();

int main() {
  try {
    return run();
  } catch (const paperlark::CommandError& e) {
    std::fprintf(stderr, "read_document failed: %s (%s)\n", e.message.c_str(), e.code.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  return 1;
}

int run() {
  using namespace paperlark;
  // The process id in the folder name keeps concurrent runs from sharing files.
  auto folder = std::filesystem::temp_directory_path() / ("paperlark-read-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);

  const std::vector<std::string> english = {
      "# Meeting notes — Q3 planning\n\nWe agreed to move the café launch to September; Zoë will draft the "
      "“welcome” e-mail and Jürgen owns the budget. Open questions: pricing in €, and whether the 東京 office "
      "joins the pilot.",
      "- [x] Review the naïve estimate for the migration (≈ 3 weeks)\n- [ ] Ask Ingrid about the résumé "
      "template\n- [ ] Move the archive to the new server before Friday's freeze",
      "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. How vexingly "
      "quick daft zebras jump! Sphinx of black quartz, judge my vow. Plain ASCII paragraphs make up most "
      "of a typical document, with code samples such as `let total = items.reduce((a, b) => a + b, 0);`.",
  };
  const std::vector<std::string> french = {
      "Le café de la gare ouvre à sept heures. Les habitués y prennent un croissant, lisent le journal et "
      "discutent de la météo; en été, la terrasse déborde jusqu'à la fontaine où jouent les enfants.",
      "Über die Brücke fährt täglich der Zug nach Köln. Grüße an alle, die früh aufstehen müssen – "
      "Kaffee und Brötchen gibt es ab halb sieben.",
      "Pour la réunion de jeudi : vérifier le budget (12 000 €), préparer l'ordre du jour et réserver la "
      "salle. Merci d'avance à tous pour votre aide précieuse.",
  };

  const auto utf8_path = (folder / "notes.md").string();
  const auto latin_path = (folder / "lettre.txt").string();
  write_bytes(utf8_path, exactly_20_mib(text_of_size(english)));
  // The text is encoded to windows-1252 before the cut, so the 20 MiB size and the boundary
  // trimming apply to the single-byte bytes.
  write_bytes(latin_path, exactly_20_mib(encode_for_save(text_of_size(french), "windows-1252").bytes));

  auto conn = Connection::open(":memory:");
  initialise(*conn);
  AppState state(std::make_unique<Db>(std::move(conn), true), {});
  // Both files are granted on the state's broker before read_document is called on them.
  state.broker.grant_existing(utf8_path);
  state.broker.grant_existing(latin_path);

  struct Row {
    const char* name;
    const char* label;
    std::string path;
    double target;
    double ratio = 0;
  } rows[] = {{"read_document", "UTF-8", utf8_path, 2}, {"read_document_1252", "windows-1252", latin_path, 4}};

  for (auto& row : rows) {
    // Warm the page cache and check what the command reports.
    std::string encoding = read_document(state, row.path)["encoding"];
    // A mismatch ends the run with status 1 before any timing.
    if (encoding != row.label) {
      std::fprintf(stderr, "unexpected encoding %s for %s\n", encoding.c_str(), row.label);
      return 1;
    }
    // The size of every result is added here so the work is used; a "!" after the printed line
    // marks a sink that stayed zero.
    std::size_t sink = 0;
    auto [baseline, command] = median_ms(
        [&] { sink += read_plain(row.path).size(); },
        [&] { sink += read_document(state, row.path)["content"].get_ref<const std::string&>().size(); });
    // Above 1 means read_document is slower than the plain read: 30 ms against 12 ms gives 2.50.
    row.ratio = command / baseline;
    std::printf("%s (%s, %zu bytes): read into memory %.2f ms, read_document %.2f ms (median of %d)%s\n", row.name,
                row.label, static_cast<std::size_t>(std::filesystem::file_size(row.path)), baseline, command, kRuns,
                sink == 0 ? "!" : "");
  }
  // The files are removed before the RESULT lines, which come last.
  std::filesystem::remove_all(folder);
  // The windows-1252 row is printed first, then the UTF-8 one.
  std::printf("RESULT %s ratio=%.2f target<=%g\n", rows[1].name, rows[1].ratio, rows[1].target);
  std::printf("RESULT %s ratio=%.2f target<=%g\n", rows[0].name, rows[0].ratio, rows[0].target);
  return 0;
}
