// vemu-make-shape: writes a large, realistic shape file for measurements.
//
//   vemu-make-shape VERTICES OUTPUT [--eol crlf|lf|none]
//
// The shape is a set of globes (several objects) tessellated into quads,
// mostly "uvshade" with some "uvpoly", "shade" and "poly" among them, over
// several attributes, numbers written with 15 significant digits as an
// exporter would. --eol none writes the whole file as one single line.
// The output is the same for the same arguments.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_shape.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vemu-make-shape VERTICES OUTPUT [--eol crlf|lf|none]\n");
    return 2;
  }
  const long long vertices = std::atoll(argv[1]);
  vemu::bench::LineEnd eol = vemu::bench::LineEnd::kCrLf;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--eol") != 0) continue;
    const std::string v = argv[i + 1];
    if (v == "lf") {
      eol = vemu::bench::LineEnd::kLf;
    } else if (v == "none") {
      eol = vemu::bench::LineEnd::kNone;
    } else if (v != "crlf") {
      std::fprintf(stderr, "vemu-make-shape: unknown line end '%s'\n", v.c_str());
      return 2;
    }
  }
  if (vertices <= 0) {
    std::fprintf(stderr, "vemu-make-shape: VERTICES must be a positive number\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  vemu::bench::writeShape(
      static_cast<std::size_t>(vertices), eol,
      [out](const char* data, std::size_t size) { std::fwrite(data, 1, size, out); });
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
