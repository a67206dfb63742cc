// Writes a deterministic DOS text corpus to standard output, the same
// bytes on every machine:
//
//   despacer_corpus ordinary MEGABYTES   words and blanks, some lines
//                                        indented, some empty, CR LF ends
//   despacer_corpus long MEGABYTES       19000-byte lines, half blanks
//   despacer_corpus lf MEGABYTES         the ordinary lines with LF ends, as
//                                        a Linux text file holds them; a CR
//                                        LF after at most 19000 bytes, so
//                                        each line read is such a file
//                                        whole (a CR LF line holds all the
//                                        LF lines before it)
//   despacer_corpus nul MEGABYTES        the ordinary lines, one in twenty
//                                        with a NUL byte somewhere in it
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

// Ordinary lines joined by LF, up to 19000 bytes: what a text file with
// LF ends is when it is read as DOS lines. It ends with a word, never
// with an LF, since a CR right after an LF stays inside the line.
std::string lf_line(Random& random) {
  std::string line;
  line.reserve(19000);
  for (;;) {
    std::string next = ordinary_line(random);
    if (line.size() + next.size() + 1 + 5 > 19000) break;
    line += next;
    line += '\n';
  }
  line += words[random.next() % 12];
  return line;
}

std::string nul_line(Random& random) {
  std::string line = ordinary_line(random);
  if (random.chance(5)) line.insert(random.next() % (line.size() + 1), 1, '\0');
  return line;
}

std::string corpus_line(const char* kind, Random& random) {
  if (std::strcmp(kind, "long") == 0) return long_line(random);
  if (std::strcmp(kind, "lf") == 0) return lf_line(random);
  if (std::strcmp(kind, "nul") == 0) return nul_line(random);
  return ordinary_line(random);
}

bool known_kind(const char* kind) {
  for (const char* known : {"ordinary", "long", "lf", "nul"}) {
    if (std::strcmp(kind, known) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !known_kind(argv[1])) {
    std::fprintf(stderr, "usage: despacer_corpus ordinary|long|lf|nul MEGABYTES\n");
    return 2;
  }
  const uint64_t bytes = std::strtoull(argv[2], nullptr, 10) * 1048576u;
  Random random;
  std::string chunk;
  uint64_t written = 0;
  while (written < bytes) {
    chunk += corpus_line(argv[1], random);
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
  return std::fflush(stdout) == 0 ? 0 : 1;
}
