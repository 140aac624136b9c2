#include "core/text/single_byte_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#define PAPERLARK_X86 1
#include <immintrin.h>
#endif

namespace paperlark {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The input is decoded in pieces of this size into a scratch buffer that
// stays in the processor's cache, and each piece's text is appended to the
// output from there. (Decoding straight into the output string would mean
// growing it first, which fills it with zeros: a pass over memory that
// costs more than this copy.)
constexpr std::size_t kPiece = 16 * 1024;

// Every byte is written as the four bytes of its table entry, of which
// only its length counts: the output needs three spare bytes at its end.
constexpr std::size_t kSpare = 3;

inline std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// One byte; the unmapped flag collects in `flags`.
inline char* put_byte(char* out, unsigned char b, const SingleByteUtf8& t, unsigned& flags) {
  std::memcpy(out, t.utf8[b].data(), 4);
  flags |= t.info[b];
  return out + (t.info[b] & SingleByteUtf8::kLengthMask);
}

// Byte by byte: for the end of the input and for stretches where most
// bytes need the table anyway.
inline char* put_bytes(const unsigned char* in, std::size_t n, char* out, const SingleByteUtf8& t, unsigned& flags) {
  for (std::size_t k = 0; k < n; ++k) out = put_byte(out, in[k], t, flags);
  return out;
}

std::size_t count_scalar(const unsigned char* p, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // One bit per high byte, summed by the multiplication into the top byte.
    std::uint64_t ones = (load_word(p + i) & kHighBits) >> 7;
    count += static_cast<std::size_t>((ones * 0x0101010101010101ULL) >> 56);
  }
  for (; i < n; ++i) count += p[i] >> 7;
  return count;
}

// Eight bytes at a time. A word without high bytes is copied whole; in
// one with high bytes, each ASCII run before a high byte is copied as a
// whole word from where the run starts (the bytes past the run are
// overwritten by what follows), then the high byte from the table.
// Stops 16 bytes before the end so that every word read and written lies
// within the input and its output.
char* decode_scalar(const unsigned char* in, std::size_t n, char* out, const SingleByteUtf8& t, unsigned& flags) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 8) {
    std::uint64_t high = load_word(in + i) & kHighBits;
    std::size_t pos = 0;
    while (high != 0) {
      std::size_t k = static_cast<std::size_t>(__builtin_ctzll(high)) / 8;
      std::uint64_t run = load_word(in + i + pos);
      std::memcpy(out, &run, 8);
      out += k - pos;
      out = put_byte(out, in[i + k], t, flags);
      pos = k + 1;
      high &= high - 1;
    }
    std::uint64_t rest = load_word(in + i + pos);
    std::memcpy(out, &rest, 8);
    out += 8 - pos;
  }
  return put_bytes(in + i, n - i, out, t, flags);
}

#ifdef PAPERLARK_X86

__attribute__((target("avx2,popcnt"))) std::size_t count_avx2(const unsigned char* p, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    count += static_cast<std::size_t>(_mm_popcnt_u32(static_cast<unsigned>(_mm256_movemask_epi8(v))));
  }
  return count + count_scalar(p + i, n - i);
}

// As decode_scalar, 32 bytes at a time. A vector with more than a quarter
// high bytes (text in Cyrillic, Greek, ...) goes byte by byte.
__attribute__((target("avx2,bmi"))) char* decode_avx2(const unsigned char* in, std::size_t n, char* out,
                                                      const SingleByteUtf8& t, unsigned& flags) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    if (high == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
      out += 32;
      continue;
    }
    if (__builtin_popcount(high) > 8) {
      out = put_bytes(in + i, 32, out, t, flags);
      continue;
    }
    std::size_t pos = 0;
    do {
      auto k = static_cast<std::size_t>(__builtin_ctz(high));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + pos)));
      out += k - pos;
      out = put_byte(out, in[i + k], t, flags);
      pos = k + 1;
      high &= high - 1;
    } while (high != 0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + pos)));
    out += 32 - pos;
  }
  return decode_scalar(in + i, n - i, out, t, flags);
}

#define PAPERLARK_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,popcnt")))

PAPERLARK_AVX512 std::size_t count_avx512(const unsigned char* p, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    count += static_cast<std::size_t>(_mm_popcnt_u64(_mm512_movepi8_mask(_mm512_loadu_si512(p + i))));
  }
  return count + count_scalar(p + i, n - i);
}

// Byte permutes that lay out the UTF-8 bytes of 64 input bytes (looked up
// as three vectors: first, second and third bytes) in output order, one
// slot per input byte, before the empty bytes of the slots are squeezed
// out. Bit 6 of an index picks the second of two vectors.
struct SlotIndices {
  // Two-byte slots: byte k of `first` and of `second`, for k = 0..31 and
  // k = 32..63.
  alignas(64) unsigned char pairs[2][64];
  // Four-byte slots for k = 16g..16g+15: first, second, third, (zero).
  // The third is taken with a one-vector permute, which reads the low six
  // bits of the same index.
  alignas(64) unsigned char quads[4][64];
};

constexpr SlotIndices make_slot_indices() {
  SlotIndices indices{};
  for (int k = 0; k < 32; ++k) {
    indices.pairs[0][2 * k] = static_cast<unsigned char>(k);
    indices.pairs[0][2 * k + 1] = static_cast<unsigned char>(64 + k);
    indices.pairs[1][2 * k] = static_cast<unsigned char>(32 + k);
    indices.pairs[1][2 * k + 1] = static_cast<unsigned char>(96 + k);
  }
  for (int g = 0; g < 4; ++g) {
    for (int k = 0; k < 16; ++k) {
      indices.quads[g][4 * k] = static_cast<unsigned char>(16 * g + k);
      indices.quads[g][4 * k + 1] = static_cast<unsigned char>(64 + 16 * g + k);
      indices.quads[g][4 * k + 2] = static_cast<unsigned char>(16 * g + k);
    }
  }
  return indices;
}

constexpr SlotIndices kSlots = make_slot_indices();

// Which bytes of the slots stay: a slot's first byte always (an ASCII
// byte is its own first byte, and may be a NUL), its other bytes where the
// character has them (they are then continuation bytes, never zero). A
// first byte is never 80, so comparing each byte of the slots with 80 for
// first bytes and 00 for the others keeps exactly these.
struct EmptySlotBytes {
  alignas(64) unsigned char pairs[64];
  alignas(64) unsigned char quads[64];
};

constexpr EmptySlotBytes make_empty_slot_bytes() {
  EmptySlotBytes bytes{};
  for (int k = 0; k < 64; ++k) {
    bytes.pairs[k] = k % 2 == 0 ? 0x80 : 0;
    bytes.quads[k] = k % 4 == 0 ? 0x80 : 0;
  }
  return bytes;
}

constexpr EmptySlotBytes kEmptySlotBytes = make_empty_slot_bytes();

constexpr std::uint64_t kPairBytes = 0x3333333333333333ULL;
constexpr std::uint64_t kThirdOfQuad = 0x4444444444444444ULL;

// Squeezes the empty bytes out of 64 bytes of slots and stores the rest.
PAPERLARK_AVX512 inline char* store_slots(char* out, __m512i slots, __m512i empty) {
  __mmask64 keep = _mm512_cmpneq_epi8_mask(slots, empty);
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, slots));
  return out + _mm_popcnt_u64(keep);
}

// 64 bytes at a time, every block in vectors: the UTF-8 bytes of all 64
// input bytes are looked up at once (one byte permute reads a 128-entry
// table, indexed by the low seven bits of the values 80..FF), laid out in
// slots and squeezed together. A block whose high bytes all become two
// bytes (letters of Latin, Cyrillic, Greek, ... scripts) needs two-byte
// slots; one with a three-byte character (its first byte is E0 or more:
// the euro sign and curly quotes of windows-1252, Thai letters, an
// unmapped byte) four-byte slots.
PAPERLARK_AVX512 char* decode_avx512(const unsigned char* in, std::size_t n, char* out, const SingleByteUtf8& t,
                                     unsigned& flags) {
  auto row = [&t](int j, int half) { return t.high[static_cast<std::size_t>(j)].data() + 64 * half; };
  const __m512i first_low = _mm512_loadu_si512(row(0, 0)), first_high = _mm512_loadu_si512(row(0, 1));
  const __m512i second_low = _mm512_loadu_si512(row(1, 0)), second_high = _mm512_loadu_si512(row(1, 1));
  const __m512i third_low = _mm512_loadu_si512(row(2, 0)), third_high = _mm512_loadu_si512(row(2, 1));
  const __m512i unmapped_low = _mm512_loadu_si512(row(3, 0)), unmapped_high = _mm512_loadu_si512(row(3, 1));
  const __m512i three_byte_lead = _mm512_set1_epi8(static_cast<char>(0xE0));
  const __m512i empty_pair = _mm512_load_si512(kEmptySlotBytes.pairs);
  const __m512i empty_quad = _mm512_load_si512(kEmptySlotBytes.quads);
  __mmask64 unmapped = 0;
  std::size_t i = 0;
  // Every store is 64 bytes from where the output stands; stopping two
  // blocks before the end keeps it within the output (each input byte
  // becomes at least one output byte).
  for (; i + 128 <= n; i += 64) {
    __m512i bytes = _mm512_loadu_si512(in + i);
    __mmask64 high = _mm512_movepi8_mask(bytes);
    if (high == 0) {
      _mm512_storeu_si512(out, bytes);
      out += 64;
      continue;
    }
    __m512i first = _mm512_mask2_permutex2var_epi8(first_low, bytes, high, first_high);
    __m512i second = _mm512_maskz_permutex2var_epi8(high, second_low, bytes, second_high);
    if (_mm512_cmpge_epu8_mask(first, three_byte_lead) == 0) {
      out = store_slots(out, _mm512_permutex2var_epi8(first, _mm512_load_si512(kSlots.pairs[0]), second), empty_pair);
      out = store_slots(out, _mm512_permutex2var_epi8(first, _mm512_load_si512(kSlots.pairs[1]), second), empty_pair);
      continue;
    }
    __m512i third = _mm512_maskz_permutex2var_epi8(high, third_low, bytes, third_high);
    __m512i lost = _mm512_maskz_permutex2var_epi8(high, unmapped_low, bytes, unmapped_high);
    unmapped |= _mm512_test_epi8_mask(lost, lost);
    for (int group = 0; group < 4; ++group) {
      __m512i index = _mm512_load_si512(kSlots.quads[group]);
      __m512i slots = _mm512_maskz_permutex2var_epi8(kPairBytes, first, index, second);
      slots = _mm512_mask_permutexvar_epi8(slots, kThirdOfQuad, index, third);
      out = store_slots(out, slots, empty_quad);
    }
  }
  if (unmapped != 0) flags |= SingleByteUtf8::kUnmapped;
  return decode_scalar(in + i, n - i, out, t, flags);
}

#endif  // PAPERLARK_X86

char* decode_piece(const unsigned char* in, std::size_t n, char* out, const SingleByteUtf8& t, unsigned& flags,
                   SimdLevel level) {
#ifdef PAPERLARK_X86
  if (level == SimdLevel::avx512) return decode_avx512(in, n, out, t, flags);
  if (level == SimdLevel::avx2) return decode_avx2(in, n, out, t, flags);
#else
  (void)level;
#endif
  return decode_scalar(in, n, out, t, flags);
}

void append_utf8(char32_t cp, std::array<char, 4>& out, unsigned char& length) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    length = 1;
  } else if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    length = 2;
  } else {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    length = 3;
  }
}

}  // namespace

SingleByteUtf8 make_single_byte_utf8(const std::array<char32_t, 256>& to_unicode) {
  SingleByteUtf8 table;
  for (int b = 0; b < 256; ++b) {
    // Single-byte encodings stay within the Basic Multilingual Plane.
    char32_t cp = to_unicode[b] < 0x10000 ? to_unicode[b] : 0xFFFD;
    unsigned char length = 0;
    append_utf8(cp, table.utf8[b], length);
    table.info[b] = length;
    if (cp == 0xFFFD) table.info[b] |= SingleByteUtf8::kUnmapped;
    if (b >= 0x80) {
      for (int j = 0; j < 3; ++j) table.high[j][b - 0x80] = static_cast<unsigned char>(table.utf8[b][j]);
      table.high[3][b - 0x80] = cp == 0xFFFD ? 0xFF : 0;
    }
  }
  return table;
}

std::size_t count_high_bytes(std::string_view bytes, SimdLevel level) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
#ifdef PAPERLARK_X86
  if (level == SimdLevel::avx512) return count_avx512(p, bytes.size());
  if (level == SimdLevel::avx2) return count_avx2(p, bytes.size());
#else
  (void)level;
#endif
  return count_scalar(p, bytes.size());
}

bool decode_single_byte_append(std::string_view bytes, const SingleByteUtf8& table, std::string& out,
                               std::size_t high_bytes, SimdLevel level) {
  // A high byte becomes at most three bytes, any other byte one; the
  // output is reserved in one piece (growing it would copy it).
  out.reserve(out.size() + bytes.size() + 2 * high_bytes);
  auto scratch = std::make_unique_for_overwrite<char[]>(3 * kPiece + kSpare);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  unsigned flags = 0;
  for (std::size_t done = 0; done < bytes.size();) {
    std::size_t n = std::min(kPiece, bytes.size() - done);
    char* end = decode_piece(in + done, n, scratch.get(), table, flags, level);
    out.append(scratch.get(), static_cast<std::size_t>(end - scratch.get()));
    done += n;
  }
  return (flags & SingleByteUtf8::kUnmapped) != 0;
}

bool decode_single_byte_append(std::string_view bytes, const SingleByteUtf8& table, std::string& out,
                               SimdLevel level) {
  return decode_single_byte_append(bytes, table, out, count_high_bytes(bytes, level), level);
}

}  // namespace paperlark
