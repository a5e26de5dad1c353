#pragma once

// The canonical text of a model as a save writes it, in memory: models are
// compared by what they would write.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "zark/shape_model.h"
#include "zark/shape_writer.h"

namespace vemu::test_support {

inline std::string shapeText(const TZARK_Object* shape) {
  struct StringSink final : TextSink {
    bool write(const char* data, std::size_t size) noexcept override {
      text.append(data, size);
      return true;
    }
    std::string text;
  } sink;
  EXPECT_TRUE(writeShapeText(shape, sink));
  return sink.text;
}

}  // namespace vemu::test_support
