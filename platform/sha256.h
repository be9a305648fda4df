#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace norvel {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Which block function a hash uses: the processor's SHA extensions where it has them (chosen at
// run time, so the program still runs on processors without them), or the portable one.
enum class Sha256Engine { Fastest, Portable };

// True when this processor has the SHA extensions (and the SSSE3 and SSE4.1 they go with).
bool sha256ExtensionsPresent();

// SHA-256 of a stream of bytes given in pieces of any size.
class Sha256 {
 public:
  explicit Sha256(Sha256Engine engine = Sha256Engine::Fastest);
  void add(const void* data, std::size_t size);
  // The digest of everything added; the object is spent afterwards.
  Sha256Digest finish();

 private:
  void blocks(const std::uint8_t* data, std::size_t count);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t totalBytes_ = 0;
  bool extensions_;
};

// The digest in lower-case hexadecimal, 64 characters.
std::string hexDigest(const Sha256Digest& digest);
// The digest a 64-character hexadecimal text stands for; false when it stands for none.
bool parseHexDigest(const std::string& text, Sha256Digest& digest);

// The digest and size of what can be read from the descriptor to its end. Gives 0, or the errno
// of the read that failed.
int hashDescriptor(int fd, Sha256Digest& digest, std::uint64_t& size,
                   Sha256Engine engine = Sha256Engine::Fastest);

}  // namespace norvel
