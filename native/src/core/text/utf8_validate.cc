#include "core/text/utf8_validate.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define PAPERLARK_X86 1
#include <immintrin.h>
#endif

namespace paperlark {

namespace {

SimdLevel detect_simd_level() {
#ifdef PAPERLARK_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2"))
    return SimdLevel::avx512;
  if (__builtin_cpu_supports("avx2")) return SimdLevel::avx2;
#endif
  return SimdLevel::scalar;
}

// Eight bytes at a time: true when none has its high bit set.
inline bool ascii_word(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return (word & 0x8080808080808080ULL) == 0;
}

bool valid_scalar(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (i + 16 <= n && ascii_word(p + i) && ascii_word(p + i + 8)) {
      i += 16;
      continue;
    }
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;  // no overlong forms
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    if (n - i <= need) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k <= need; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += need + 1;
  }
  return true;
}

#ifdef PAPERLARK_X86

// The vector check looks at each byte together with the byte before it.
// Every malformation of a two-byte window is one bit below; a window is
// malformed when the three table entries for its nibbles (high and low
// nibble of the first byte, high nibble of the second) share a bit. The
// bits are chosen so that each malformation is the product of one set of
// values per nibble.
constexpr std::uint8_t kTooShort = 1 << 0;     // lead byte, then no continuation byte
constexpr std::uint8_t kTooLong = 1 << 1;      // ASCII byte, then a continuation byte
constexpr std::uint8_t kOverlong3 = 1 << 2;    // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;     // F4..FF 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;    // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;    // C0 or C1, then a continuation byte
constexpr std::uint8_t kOverlong4 = 1 << 6;    // F0 80..8F, and F5..FF 80..8F (too large)
constexpr std::uint8_t kTwoConts = 1 << 7;     // two continuation bytes in a row
constexpr std::uint8_t kAnyFirstLow = kTooShort | kTooLong | kTwoConts;

// By the high nibble of the first byte.
alignas(16) constexpr std::uint8_t kFirstHigh[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kOverlong4,
};

// By the low nibble of the first byte.
alignas(16) constexpr std::uint8_t kFirstLow[16] = {
    kAnyFirstLow | kOverlong2 | kOverlong3 | kOverlong4,
    kAnyFirstLow | kOverlong2,
    kAnyFirstLow,
    kAnyFirstLow,
    kAnyFirstLow | kTooLarge,
    kAnyFirstLow | kTooLarge | kOverlong4,
    kAnyFirstLow | kTooLarge | kOverlong4,
    kAnyFirstLow | kTooLarge | kOverlong4,
    kAnyFirstLow | kTooLarge | kOverlong4,
    kAnyFirstLow | kTooLarge | kOverlong4,
    kAnyFirstLow | kTooLarge | kOverlong4,
    kAnyFirstLow | kTooLarge | kOverlong4,
    kAnyFirstLow | kTooLarge | kOverlong4,
    kAnyFirstLow | kTooLarge | kOverlong4 | kSurrogate,
    kAnyFirstLow | kTooLarge | kOverlong4,
    kAnyFirstLow | kTooLarge | kOverlong4,
};

// By the high nibble of the second byte.
constexpr std::uint8_t kContinuation8 = kTooLong | kTwoConts | kOverlong2 | kOverlong3 | kOverlong4;
constexpr std::uint8_t kContinuation9 = kTooLong | kTwoConts | kOverlong2 | kOverlong3 | kTooLarge;
constexpr std::uint8_t kContinuationAB = kTooLong | kTwoConts | kOverlong2 | kSurrogate | kTooLarge;
alignas(16) constexpr std::uint8_t kSecondHigh[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kContinuation8, kContinuation9, kContinuationAB, kContinuationAB,
    kTooShort, kTooShort, kTooShort, kTooShort,
};

// Two continuation bytes in a row are right exactly where the byte two
// back is a three- or four-byte lead (E0..FF) or the byte three back a
// four-byte lead (F0..FF); the check flips kTwoConts there, which leaves
// the bit set where either is missing.
//
// A block that ends within a sequence must be followed by continuation
// bytes: its last byte may not be C0 or above, the one before it not E0 or
// above, the one before that not F0 or above. kIncompleteLimit holds these
// limits at the end of a 64-byte block (0xFF elsewhere).
alignas(64) constexpr std::uint8_t kIncompleteLimit[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF,
};

// How many 64-byte blocks pass between looks at the error flags, so that
// malformed input stops the scan early.
constexpr std::size_t kBlocksPerErrorCheck = 16;

// ----- AVX2: 32 bytes per vector, two vectors per block.

#define PAPERLARK_AVX2 __attribute__((target("avx2")))

struct Avx2Tables {
  __m256i first_high, first_low, second_high, nibble, three_lead, four_lead, high_bit;
};

// A 16-entry table in both 128-bit lanes, for byte shuffles.
PAPERLARK_AVX2 inline __m256i avx2_table(const std::uint8_t* table) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

PAPERLARK_AVX2 inline __m256i avx2_errors(const Avx2Tables& t, __m256i cur, __m256i prev) {
  __m256i joined = _mm256_permute2x128_si256(prev, cur, 0x21);  // prev's upper half, cur's lower half
  __m256i prev1 = _mm256_alignr_epi8(cur, joined, 15);
  __m256i prev2 = _mm256_alignr_epi8(cur, joined, 14);
  __m256i prev3 = _mm256_alignr_epi8(cur, joined, 13);
  __m256i first_high = _mm256_and_si256(_mm256_srli_epi16(prev1, 4), t.nibble);
  __m256i first_low = _mm256_and_si256(prev1, t.nibble);
  __m256i second_high = _mm256_and_si256(_mm256_srli_epi16(cur, 4), t.nibble);
  __m256i special = _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(t.first_high, first_high), _mm256_shuffle_epi8(t.first_low, first_low)),
      _mm256_shuffle_epi8(t.second_high, second_high));
  // 0x80 and above exactly where prev2 >= E0 or prev3 >= F0.
  __m256i after_lead = _mm256_or_si256(_mm256_subs_epu8(prev2, t.three_lead), _mm256_subs_epu8(prev3, t.four_lead));
  return _mm256_xor_si256(_mm256_and_si256(after_lead, t.high_bit), special);
}

PAPERLARK_AVX2 bool valid_avx2(const unsigned char* p, std::size_t n) {
  const Avx2Tables t{avx2_table(kFirstHigh),      avx2_table(kFirstLow),      avx2_table(kSecondHigh),
                     _mm256_set1_epi8(0x0F),      _mm256_set1_epi8(0x60),     _mm256_set1_epi8(0x70),
                     _mm256_set1_epi8(char(0x80))};
  const __m256i limit = _mm256_load_si256(reinterpret_cast<const __m256i*>(kIncompleteLimit + 32));
  __m256i prev = _mm256_setzero_si256();
  __m256i error = _mm256_setzero_si256();
  __m256i prev_incomplete = _mm256_setzero_si256();
  std::size_t i = 0;
  std::size_t blocks = 0;
  for (; i + 64 <= n; i += 64) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
      // All ASCII: right unless the block before ended within a sequence.
      error = _mm256_or_si256(error, prev_incomplete);
      prev_incomplete = _mm256_setzero_si256();
    } else {
      error = _mm256_or_si256(error, avx2_errors(t, a, prev));
      error = _mm256_or_si256(error, avx2_errors(t, b, a));
      prev_incomplete = _mm256_subs_epu8(b, limit);
    }
    prev = b;
    if (++blocks % kBlocksPerErrorCheck == 0 && !_mm256_testz_si256(error, error)) return false;
  }
  // The rest, followed by zeros: a sequence cut off by the end meets a zero
  // where it needs a continuation byte.
  alignas(32) unsigned char last[64] = {};
  std::memcpy(last, p + i, n - i);
  __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(last));
  __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(last + 32));
  error = _mm256_or_si256(error, avx2_errors(t, a, prev));
  error = _mm256_or_si256(error, avx2_errors(t, b, a));
  return _mm256_testz_si256(error, error) != 0;
}

// ----- AVX-512 (BW): 64 bytes per vector.

#define PAPERLARK_AVX512 __attribute__((target("avx512f,avx512bw")))

struct Avx512Tables {
  __m512i first_high, first_low, second_high, nibble, three_lead, four_lead, high_bit, joined_index;
};

PAPERLARK_AVX512 inline __m512i avx512_table(const std::uint8_t* table) {
  // (The zero-masking forms: GCC 12 warns about the undefined source
  // operand of the plain ones.)
  return _mm512_maskz_broadcast_i32x4(__mmask16(0xFFFF), _mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

PAPERLARK_AVX512 inline __m512i avx512_errors(const Avx512Tables& t, __m512i cur, __m512i prev) {
  // Lanes: prev's last 16 bytes, then cur's first 48.
  __m512i joined = _mm512_permutex2var_epi64(prev, t.joined_index, cur);
  __m512i prev1 = _mm512_alignr_epi8(cur, joined, 15);
  __m512i prev2 = _mm512_alignr_epi8(cur, joined, 14);
  __m512i prev3 = _mm512_alignr_epi8(cur, joined, 13);
  __m512i first_high = _mm512_and_si512(_mm512_srli_epi16(prev1, 4), t.nibble);
  __m512i first_low = _mm512_and_si512(prev1, t.nibble);
  __m512i second_high = _mm512_and_si512(_mm512_srli_epi16(cur, 4), t.nibble);
  __m512i special = _mm512_and_si512(
      _mm512_and_si512(_mm512_shuffle_epi8(t.first_high, first_high), _mm512_shuffle_epi8(t.first_low, first_low)),
      _mm512_shuffle_epi8(t.second_high, second_high));
  __m512i after_lead = _mm512_or_si512(_mm512_subs_epu8(prev2, t.three_lead), _mm512_subs_epu8(prev3, t.four_lead));
  return _mm512_xor_si512(_mm512_and_si512(after_lead, t.high_bit), special);
}

PAPERLARK_AVX512 bool valid_avx512(const unsigned char* p, std::size_t n) {
  const Avx512Tables t{avx512_table(kFirstHigh), avx512_table(kFirstLow), avx512_table(kSecondHigh),
                       _mm512_set1_epi8(0x0F), _mm512_set1_epi8(0x60), _mm512_set1_epi8(0x70),
                       _mm512_set1_epi8(char(0x80)), _mm512_setr_epi64(6, 7, 8, 9, 10, 11, 12, 13)};
  const __m512i limit = _mm512_load_si512(kIncompleteLimit);
  __m512i prev = _mm512_setzero_si512();
  __m512i error = _mm512_setzero_si512();
  __m512i prev_incomplete = _mm512_setzero_si512();
  std::size_t i = 0;
  std::size_t blocks = 0;
  for (; i + 64 <= n; i += 64) {
    __m512i cur = _mm512_loadu_si512(p + i);
    if (_mm512_movepi8_mask(cur) == 0) {
      error = _mm512_or_si512(error, prev_incomplete);
      prev_incomplete = _mm512_setzero_si512();
    } else {
      error = _mm512_or_si512(error, avx512_errors(t, cur, prev));
      prev_incomplete = _mm512_subs_epu8(cur, limit);
    }
    prev = cur;
    if (++blocks % kBlocksPerErrorCheck == 0 && _mm512_test_epi8_mask(error, error) != 0) return false;
  }
  alignas(64) unsigned char last[64] = {};
  std::memcpy(last, p + i, n - i);
  error = _mm512_or_si512(error, avx512_errors(t, _mm512_load_si512(last), prev));
  return _mm512_test_epi8_mask(error, error) == 0;
}

#endif  // PAPERLARK_X86

}  // namespace

SimdLevel best_simd_level() {
  static const SimdLevel level = detect_simd_level();
  return level;
}

std::vector<SimdLevel> supported_simd_levels() {
  std::vector<SimdLevel> levels{SimdLevel::scalar};
  SimdLevel best = best_simd_level();
  if (best == SimdLevel::avx2 || best == SimdLevel::avx512) levels.push_back(SimdLevel::avx2);
  if (best == SimdLevel::avx512) levels.push_back(SimdLevel::avx512);
  return levels;
}

const char* simd_level_name(SimdLevel level) {
  switch (level) {
    case SimdLevel::avx2:
      return "avx2";
    case SimdLevel::avx512:
      return "avx512";
    case SimdLevel::scalar:
      break;
  }
  return "scalar";
}

bool utf8_valid(std::string_view bytes, SimdLevel level) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
#ifdef PAPERLARK_X86
  if (level == SimdLevel::avx512) return valid_avx512(p, bytes.size());
  if (level == SimdLevel::avx2) return valid_avx2(p, bytes.size());
#else
  (void)level;
#endif
  return valid_scalar(p, bytes.size());
}

bool utf8_valid(std::string_view bytes) {
  // Short strings (names, labels) are not worth the vector set-up.
  if (bytes.size() < 64) return valid_scalar(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return utf8_valid(bytes, best_simd_level());
}

void Utf8Validator::advance(std::string_view filled) {
  if (!valid_ || filled.size() <= checked_) return;
  const auto* p = reinterpret_cast<const unsigned char*>(filled.data());
  const std::size_t end = filled.size();
  // A lead byte among the last three may still get its continuation bytes:
  // that sequence waits. Anything else is decided by the bytes so far.
  std::size_t cut = end;
  for (std::size_t back = 1; back <= 3 && back <= end - checked_; ++back) {
    unsigned char c = p[end - back];
    if (c < 0x80) break;
    if (c >= 0xC0) {
      cut = end - back;
      break;
    }
  }
  if (cut > checked_) {
    valid_ = utf8_valid(filled.substr(checked_, cut - checked_), level_);
    checked_ = cut;
  }
}

bool Utf8Validator::finish(std::string_view all) {
  if (valid_ && all.size() > checked_) valid_ = utf8_valid(all.substr(checked_), level_);
  checked_ = all.size();
  return valid_;
}

}  // namespace paperlark
