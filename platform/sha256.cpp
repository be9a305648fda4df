/*
 * Computes SHA-256 digests. Each Sha256 picks, once at construction, either a portable per-block
 * function or the processor's SHA instructions. add buffers partial 64-byte blocks and hashes
 * whole ones straight from the caller's memory. finish appends the padding and the bit length
 * through add, then writes out the state. hexDigest and parseHexDigest convert digests to and from
 * 64 hex characters. hashDescriptor streams a descriptor through a per-thread buffer into one
 * hasher.
 */
#include "platform/sha256.h"

#include <cpuid.h>
#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace norvel {
namespace {

// The 64 per-round constants of SHA-256; fourRounds loads four at a time, so group g takes entries
// 4g to 4g+3.
constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The starting state of SHA-256; every Sha256 begins from it.
constexpr std::array<std::uint32_t, 8> kInitialState = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::size_t kReadBytes = 256 * 1024;

// bits must be 1 to 31, because a left shift by 32 is undefined; every caller passes such a
// constant.
std::uint32_t rotateRight(std::uint32_t value, int bits) {
  return (value >> bits) | (value << (32 - bits));
}

// Reads four bytes most significant first: {0x01, 0x02, 0x03, 0x04} gives 0x01020304.
std::uint32_t bigEndianWord(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// Expands the 16 message words into a 64-word schedule and runs 64 rounds on copies of the state.
// It then adds the copies back, wrapping modulo 2^32 as unsigned arithmetic does.
void portableBlock(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = bigEndianWord(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 =
        rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 =
        rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
    const std::uint32_t s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + s0 + majority;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

// Four rounds with the SHA extensions: the message words plus their constants, two rounds at a
// time.
__attribute__((target("sha,sse4.1,ssse3"))) inline void fourRounds(__m128i& abef, __m128i& cdgh,
                                                                   __m128i words, int group) {
  // An unaligned load; group runs 0 to 15, so the last load ends at constant 63.
  const __m128i constants =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group]));
  __m128i message = _mm_add_epi32(words, constants);
  // Each sha256rnds2 does two rounds with the low two words of message. The result goes into the
  // other register, so abef and cdgh trade roles between the two calls.
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
  // Moves message words 2 and 3 into the low lanes for the second pair of rounds.
  message = _mm_shuffle_epi32(message, 0x0E);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
}

// The blocks with the processor's SHA instructions. The state is kept as the instructions want
// it (ABEF and CDGH) while the blocks go through.
__attribute__((target("sha,sse4.1,ssse3"))) void extensionBlocks(
    std::array<std::uint32_t, 8>& state, const std::uint8_t* data, std::size_t count) {
  const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // Regroups state[0..7] into the ABEF and CDGH lanes the instructions take; the two stores at the
  // end undo this exactly.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (std::size_t block = 0; block < count; ++block, data += 64) {
    // Kept so they can be added back after the 64 rounds, the same step as portableBlock's
    // additions to state.
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i words[4];
    for (int i = 0; i < 4; ++i) {
      words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                                  byteOrder);
    }
    // Group g uses words[g % 4]; it finishes the schedule of the group after it and begins that
    // of the group three after it.
    // Unrolled, the four words stay in registers: half again as fast as the loop.
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
      const __m128i current = words[group % 4];
      fourRounds(abef, cdgh, current, group);
      // Groups 0 to 3 use the raw message words. Finishing starts in group 3 for group 4 and stops
      // at 14 because group 15 is the last to need a word; the added alignr term supplies the
      // w[i-7] words.
      if (group >= 3 && group <= 14) {
        __m128i& next = words[(group + 1) % 4];
        next = _mm_add_epi32(next, _mm_alignr_epi8(current, words[(group + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, current);
      }
      // Group 0 would start a word for group 3, which is raw message, so msg1 starts at group 1.
      // It stops at 12 because 12 + 3 = 15 is the last group.
      if (group >= 1 && group <= 12) {
        __m128i& earlier = words[(group + 3) % 4];
        earlier = _mm_sha256msg1_epu32(earlier, current);
      }
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace

// Asks the processor once. Under a hypervisor each cpuid instruction leaves the guest, which
// costs far more than hashing a small file, and a package holds thousands of small files.
bool sha256ExtensionsPresent() {
  // A function-local static, so the lambda runs once, even with several threads.
  static const bool present = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // If leaf 1 or leaf 7 is not supported, the portable code is used.
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    const bool ssse3 = (c & bit_SSSE3) != 0;
    const bool sse41 = (c & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return ssse3 && sse41 && (b & bit_SHA) != 0;
  }();
  return present;
}

// Only Fastest can turn the instructions on; every other engine always uses portableBlock.
Sha256::Sha256(Sha256Engine engine)
    : state_(kInitialState),
      extensions_(engine == Sha256Engine::Fastest && sha256ExtensionsPresent()) {}

// data must hold 64 * count bytes; count 0 leaves the state as it was.
void Sha256::blocks(const std::uint8_t* data, std::size_t count) {
  if (extensions_) {
    extensionBlocks(state_, data, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) portableBlock(state_, data + 64 * i);
}

// First tops up a partly filled block, returning if it is still short. Then whole blocks are
// hashed from the caller's memory and the remainder is copied in. Example: with 10 bytes pending,
// adding 100 hashes the block filled by 54 of them and keeps 46.
void Sha256::add(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  totalBytes_ += size;
  if (pendingSize_ > 0) {
    const std::size_t taken = std::min(size, pending_.size() - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, bytes, taken);
    pendingSize_ += taken;
    bytes += taken;
    size -= taken;
    if (pendingSize_ < pending_.size()) return;
    blocks(pending_.data(), 1);
    pendingSize_ = 0;
  }
  blocks(bytes, size / 64);
  const std::size_t rest = size % 64;
  // When rest is 0 this copies nothing and the buffer is empty.
  std::memcpy(pending_.data(), bytes + size - rest, rest);
  pendingSize_ = rest;
}

Sha256Digest Sha256::finish() {
  // The length is captured before the padding goes through add, which also counts its bytes.
  const std::uint64_t bits = totalBytes_ * 8;
  std::uint8_t tail[72] = {0x80};
  // The 0x80 byte plus zeros bring the data to 56 mod 64, and 8 length bytes complete the block.
  // With 10 pending the padding is 46, giving one block; with 60 pending it is 60, and 68 bytes
  // fill two blocks. The largest tail is 64 + 8 = 72 bytes.
  const std::size_t padding = (pendingSize_ < 56 ? 56 : 120) - pendingSize_;
  // The bit count goes into the last 8 bytes, most significant first.
  for (int i = 0; i < 8; ++i) tail[padding + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  add(tail, padding + 8);
  Sha256Digest digest;
  // Each state word is written most significant byte first, giving 32 bytes.
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j)
      digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
  }
  return digest;
}

// Writes two lowercase hex characters per byte, high nibble first: 0xa5 gives "a5".
std::string hexDigest(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (std::uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

// Accepts either letter case. On a bad character it returns false with the bytes before it already
// written into digest.
bool parseHexDigest(const std::string& text, Sha256Digest& digest) {
  if (text.size() != 64) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < 32; ++i) {
    const int high = nibble(text[2 * i]);
    const int low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

// Hashes from the descriptor's current position to end of file. It returns 0 with digest and size
// set, or the errno of a failed read with digest left as it was.
int hashDescriptor(int fd, Sha256Digest& digest, std::uint64_t& size, Sha256Engine engine) {
  // Allocated once per thread and reused by every later call on that thread.
  thread_local std::vector<char> buffer(kReadBytes);
  Sha256 hash(engine);
  size = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // An interrupted read is simply retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    // A file longer than one read is read ahead further; a small one costs no extra call.
    if (size == 0 && static_cast<std::size_t>(got) == buffer.size())
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    hash.add(buffer.data(), static_cast<std::size_t>(got));
    size += static_cast<std::uint64_t>(got);
  }
  // Reached only at end of file, so digest is written only on success.
  digest = hash.finish();
  return 0;
}

}  // namespace norvel
