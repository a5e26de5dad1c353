#pragma once

// Helpers shared by the fuzz targets: a check that stops the run with a
// message (libFuzzer then saves the input), and walks over a model.

#include <cstdio>
#include <cstdlib>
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

}  // namespace vemu::fuzz

// Like assert, but also in release builds and with the input kept.
#define FUZZ_CHECK(condition)                                             \
  do {                                                                    \
    if (!(condition)) ::vemu::fuzz::Fail(__FILE__, __LINE__, #condition); \
  } while (false)
