// Throughput of the paperlark-stream handler against plain read(2) of the
// same bytes, measured in one run on a 100 MiB PDF in the page cache:
// whole-file GETs, and GETs of 64 KiB ranges at random offsets. Both sides
// open the file for every request and read it in 64 KiB pieces into one
// buffer, as the web engine consumes a response body; the handler also
// resolves the token, classifies the file, reads its metadata and builds
// the headers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/stream/binary_stream.h"
#include "core/files/document_format.h"
#include "core/files/path_broker.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kFileSize = 100ull * 1024 * 1024;
constexpr std::uint64_t kRange = 64 * 1024;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

volatile unsigned char sink_byte;

// The piece a reader of a response body asks for at a time.
constexpr std::size_t kPiece = 64 * 1024;

// read(2) of `length` bytes at `offset`, piece by piece into one buffer.
void read_baseline(const std::string& path, std::uint64_t offset, std::uint64_t length) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
  if (offset != 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) std::abort();
  std::uint64_t done = 0;
  while (done < length) {
    ssize_t n = ::read(fd, buffer.get(), std::min<std::uint64_t>(kPiece, length - done));
    if (n <= 0) std::abort();
    done += static_cast<std::uint64_t>(n);
    sink_byte = static_cast<unsigned char>(buffer[0]);
  }
  ::close(fd);
}

void get(const paperlark::StreamSource& source, const std::string& token, const std::string* range,
         std::uint64_t expected) {
  paperlark::StreamRequest request{"GET", "/" + token, {}};
  if (range != nullptr) request.headers.emplace_back("Range", *range);
  paperlark::StreamResponse response = paperlark::handle_stream_request(request, source);
  if (response.body.size() != expected) {
    std::fprintf(stderr, "unexpected response %d with %llu bytes\n", response.status,
                 static_cast<unsigned long long>(response.body.size()));
    std::exit(1);
  }
  auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
  while (std::size_t n = response.body.read_some(buffer.get(), kPiece)) sink_byte = static_cast<unsigned char>(buffer[n - 1]);
}

}  // namespace

int main() {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("paperlark-stream-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "large.pdf").string();
  {
    std::mt19937_64 rng(42);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t written = 0; written < kFileSize; written += block.size() * 8) {
      for (auto& word : block) word = rng();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }

  paperlark::PathBroker broker;
  broker.grant_existing(path);
  std::string token = broker.mint_stream_token(path);
  paperlark::StreamSource source = paperlark::broker_stream_source(&broker);

  // Warm the page cache so both sides read from memory.
  read_baseline(path, 0, kFileSize);
  get(source, token, nullptr, kFileSize);

  // Whole files: alternate the two sides so drift hits both alike.
  std::vector<double> whole_base, whole_handler;
  for (int i = 0; i < 9; ++i) {
    auto t = Clock::now();
    read_baseline(path, 0, kFileSize);
    whole_base.push_back(seconds_since(t));
    t = Clock::now();
    get(source, token, nullptr, kFileSize);
    whole_handler.push_back(seconds_since(t));
  }

  // 64 KiB ranges at random offsets, in rounds of 500 requests. The two
  // sides alternate request by request, so load from elsewhere on the
  // machine falls on both alike.
  std::mt19937_64 rng(7);
  std::vector<double> range_base, range_handler;
  for (int round = 0; round < 15; ++round) {
    double base = 0, handler = 0;
    for (int i = 0; i < 500; ++i) {
      std::uint64_t offset = rng() % (kFileSize - kRange);
      std::string header = "bytes=" + std::to_string(offset) + "-" + std::to_string(offset + kRange - 1);
      auto t = Clock::now();
      read_baseline(path, offset, kRange);
      base += seconds_since(t);
      t = Clock::now();
      get(source, token, &header, kRange);
      handler += seconds_since(t);
    }
    range_base.push_back(base);
    range_handler.push_back(handler);
  }

  std::filesystem::remove_all(dir);

  const double mib = 1024.0 * 1024.0;
  double whole_base_mibs = kFileSize / mib / median(whole_base);
  double whole_handler_mibs = kFileSize / mib / median(whole_handler);
  double range_base_mibs = 500.0 * kRange / mib / median(range_base);
  double range_handler_mibs = 500.0 * kRange / mib / median(range_handler);
  double whole_ratio = whole_handler_mibs / whole_base_mibs;
  double range_ratio = range_handler_mibs / range_base_mibs;

  std::printf("machine: %u hardware threads; file 100 MiB in the page cache; medians of 9 whole-file runs and of 15 rounds of ranges\n",
              std::max(1u, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN))));
  std::printf("whole file GET: handler %.0f MiB/s, read(2) %.0f MiB/s, ratio %.3f\n", whole_handler_mibs,
              whole_base_mibs, whole_ratio);
  std::printf("64 KiB range GET (500 per run): handler %.0f MiB/s, read(2) %.0f MiB/s, ratio %.3f\n",
              range_handler_mibs, range_base_mibs, range_ratio);
  std::printf("ratio = the lower of the two\n");
  std::printf("RESULT stream ratio=%.3f target>=0.5\n", std::min(whole_ratio, range_ratio));
  return 0;
}
