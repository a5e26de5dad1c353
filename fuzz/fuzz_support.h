#pragma once

// Helpers shared by the fuzz targets: a check that stops the run with a
// message (libFuzzer then saves the input), and walks over a model.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "zark/shape_model.h"

namespace vemu::fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

inline std::string_view asText(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The bytes after an end-of-file byte, which the reader never sees: the
// targets take them as the rows to select, one bit a row, repeating.
inline std::string_view selectionBytes(std::string_view input) {
  const std::size_t eof = input.find('\x1a');
  return eof == std::string_view::npos ? std::string_view() : input.substr(eof + 1);
}

// Whether row `row` is selected by `choice`; every row without any.
inline bool rowChosen(std::string_view choice, std::size_t row) {
  if (choice.empty()) return true;
  const auto byte = static_cast<unsigned char>(choice[(row / 8) % choice.size()]);
  return ((byte >> (row % 8)) & 1) != 0;
}

}  // namespace vemu::fuzz

// Like assert, but also in release builds and with the input kept.
#define FUZZ_CHECK(condition)                                             \
  do {                                                                    \
    if (!(condition)) ::vemu::fuzz::Fail(__FILE__, __LINE__, #condition); \
  } while (false)
