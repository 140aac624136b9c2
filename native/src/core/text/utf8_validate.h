// Checking that bytes are well-formed UTF-8, fast enough to run over a
// 20 MiB document while it is being read.
//
// The check has a portable byte-by-byte version and vector versions for
// x86-64 processors with AVX2 or AVX-512; the widest one the processor
// supports is chosen at run time, so the program runs on any x86-64 and
// builds on other architectures with the portable version alone.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace paperlark {

// The instruction sets the byte-scanning routines come in. avx512 stands
// for AVX-512 with its byte instructions (F, BW, VBMI, VBMI2).
enum class SimdLevel { scalar, avx2, avx512 };

// The widest level this processor runs.
SimdLevel best_simd_level();

// Every level this processor runs, scalar first: tests compare them.
std::vector<SimdLevel> supported_simd_levels();

const char* simd_level_name(SimdLevel level);

// True when every byte sequence is well-formed UTF-8: no stray or missing
// continuation bytes, no overlong forms, no surrogates (U+D800..U+DFFF),
// nothing above U+10FFFF. The level must be one the processor supports.
bool utf8_valid(std::string_view bytes);
bool utf8_valid(std::string_view bytes, SimdLevel level);

// Checks a buffer while it fills, so that each part is checked while it is
// still in the processor's cache. The buffer may move between calls (its
// offsets are what is remembered); bytes once given must not change.
class Utf8Validator {
 public:
  explicit Utf8Validator(SimdLevel level = best_simd_level()) : level_(level) {}

  // `filled` is the buffer so far. Checks what no later byte can change: a
  // sequence that may still be completed by the next bytes waits.
  void advance(std::string_view filled);

  // `all` is the whole buffer: checks the rest and gives the verdict.
  bool finish(std::string_view all);

  // False as soon as a malformed sequence has been seen.
  bool valid() const { return valid_; }

 private:
  SimdLevel level_;
  std::size_t checked_ = 0;
  bool valid_ = true;
};

}  // namespace paperlark
