// vemu-floor: the lower bound that the measurements compare against.
//
//   vemu-floor INPUT OUTPUT
//
// Reads INPUT, splits it on blanks, parses every token that is a number with
// std::from_chars and prints it back with std::to_chars; other tokens are
// copied. No model, no grammar: the least a text-in, numbers-out tool must do.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vemu-floor INPUT OUTPUT\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = std::fopen(argv[2], "wb");
  if (in == nullptr || out == nullptr) {
    std::perror("vemu-floor");
    return 1;
  }
  constexpr std::size_t kChunk = 1 << 20;
  std::vector<char> buffer(2 * kChunk);
  std::vector<char> output;
  output.reserve(2 * kChunk);
  std::size_t held = 0;  // bytes of an unfinished token carried to the next chunk
  bool atEnd = false;
  while (!atEnd) {
    const std::size_t got = std::fread(buffer.data() + held, 1, kChunk, in);
    atEnd = got == 0;
    const std::size_t size = held + got;
    const char* p = buffer.data();
    const char* end = p + size;
    for (;;) {
      while (p < end && static_cast<unsigned char>(*p) <= ' ') output.push_back(*p++);
      const char* word = p;
      while (p<end&& static_cast<unsigned char>(*p)> ' ') ++p;
      if (p == end && !atEnd) {
        p = word;
        break;
      }
      if (word == p) break;
      double value;
      const auto parsed = std::from_chars(word, p, value);
      if (parsed.ec == std::errc() && parsed.ptr == p) {
        char text[32];
        const auto printed = std::to_chars(text, text + sizeof text, value);
        output.insert(output.end(), text, printed.ptr);
      } else {
        output.insert(output.end(), word, p);
      }
    }
    held = static_cast<std::size_t>(end - p);
    std::memmove(buffer.data(), p, held);
    if (output.size() >= kChunk || atEnd) {
      std::fwrite(output.data(), 1, output.size(), out);
      output.clear();
    }
  }
  std::fclose(in);
  return std::fclose(out) == 0 ? 0 : 1;
}
