// Writes a deterministic DOS text corpus to standard output, the same
// bytes on every machine:
//
//   despacer_corpus ordinary MEGABYTES   words and blanks, some lines
//                                        indented, some empty, CR LF ends
//   despacer_corpus long MEGABYTES       19000-byte lines, half blanks
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A xorshift generator with a fixed seed, so each run draws the same sequence. The state must
// never be zero, since the shifts and XORs would then give zero for ever.
struct Random {
  uint64_t state = 0x9E3779B97F4A7C15u;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 16);
  }
  bool chance(uint32_t percent) { return next() % 100 < percent; }
};

constexpr const char* words[] = {"the", "quick", "brown", "fox",  "jumps", "over",
                                 "a",   "lazy",  "dog",   "und", "die",   "Katze"};

// The order of the draws is part of the output: adding, dropping or moving one changes all the
// bytes after it. A count of 0 leaves the line empty or just four blanks.
std::string ordinary_line(Random& random) {
  std::string line;
  if (random.chance(20)) line = "    ";
  const uint32_t count = random.next() % 12;
  for (uint32_t i = 0; i < count; ++i) {
    line += words[random.next() % 12];
    line += random.chance(10) ? "  " : " ";
  }
  return line;
}

// Each pass adds a letter and a blank, so 9500 passes give exactly 19000 bytes.
std::string long_line(Random& random) {
  std::string line;
  line.reserve(19000);
  while (line.size() < 19000) {
    line += static_cast<char>('a' + random.next() % 26);
    line += ' ';
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "ordinary") != 0 && std::strcmp(argv[1], "long") != 0)) {
    std::fprintf(stderr, "usage: despacer_corpus ordinary|long MEGABYTES\n");
    return 2;
  }
  const bool long_lines = std::strcmp(argv[1], "long") == 0;
  const uint64_t bytes = std::strtoull(argv[2], nullptr, 10) * 1048576u;
  Random random;
  std::string chunk;
  uint64_t written = 0;
  // Only bytes handed to fwrite count, so the corpus ends on a whole chunk, past the size asked
  // for: for long lines a chunk is 4 × 19002 = 76008 bytes, and 1 megabyte becomes 14 chunks,
  // 1064112 bytes.
  while (written < bytes) {
    chunk += long_lines ? long_line(random) : ordinary_line(random);
    chunk += "\r\n";
    if (chunk.size() >= 65536) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), stdout) != chunk.size()) return 1;
      written += chunk.size();
      chunk.clear();
    }
  }
  if (!chunk.empty() && std::fwrite(chunk.data(), 1, chunk.size(), stdout) != chunk.size()) {
    return 1;
  }
  // Buffered bytes may fail to go out only here, so the flush decides the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
