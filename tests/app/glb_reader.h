#pragma once

// A .glb read back as any reader reads it, for the export's tests: the
// header, the JSON chunk and the BIN chunk, each checked for its length and
// alignment, and the accessors' numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vemu::app::testing {

// A .glb taken apart as any reader takes it: the header, the JSON chunk and
// the BIN chunk, each checked for its length and alignment.
struct Glb {
  nlohmann::json doc;
  std::string bin;
};

inline Glb readGlb(const std::string& bytes) {
  Glb glb;
  const auto u32 = [&bytes](std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
  };
  EXPECT_GE(bytes.size(), 20U);
  if (bytes.size() < 20) return glb;
  EXPECT_EQ(u32(0), 0x46546C67U);
  EXPECT_EQ(u32(4), 2U);
  EXPECT_EQ(u32(8), bytes.size());
  const std::uint32_t jsonLength = u32(12);
  EXPECT_EQ(u32(16), 0x4E4F534AU);
  EXPECT_EQ(jsonLength % 4, 0U);
  glb.doc = nlohmann::json::parse(bytes.substr(20, jsonLength));
  const std::size_t binAt = 20 + jsonLength;
  if (binAt < bytes.size()) {
    const std::uint32_t binLength = u32(binAt);
    EXPECT_EQ(u32(binAt + 4), 0x004E4942U);
    EXPECT_EQ(binLength % 4, 0U);
    EXPECT_EQ(binAt + 8 + binLength, bytes.size());
    glb.bin = bytes.substr(binAt + 8, binLength);
  }
  return glb;
}

// Accessor `a`'s floats, `components` a vertex, through its view's stride.
inline std::vector<float> floats(const Glb& glb, std::size_t a) {
  const nlohmann::json& accessor = glb.doc["accessors"][a];
  const nlohmann::json& view = glb.doc["bufferViews"][accessor["bufferView"].get<std::size_t>()];
  const std::size_t components = accessor["type"] == "VEC3"   ? 3
                                 : accessor["type"] == "VEC2" ? 2
                                                              : 1;
  const std::size_t stride = view.value("byteStride", components * 4);
  const std::size_t start =
      view["byteOffset"].get<std::size_t>() + accessor.value("byteOffset", std::size_t{0});
  std::vector<float> out;
  for (std::size_t i = 0; i < accessor["count"].get<std::size_t>(); ++i) {
    for (std::size_t c = 0; c < components; ++c) {
      float value = 0;
      std::memcpy(&value, glb.bin.data() + start + i * stride + c * 4, 4);
      out.push_back(value);
    }
  }
  return out;
}

inline std::vector<std::uint32_t> indices(const Glb& glb, std::size_t a) {
  const nlohmann::json& accessor = glb.doc["accessors"][a];
  const nlohmann::json& view = glb.doc["bufferViews"][accessor["bufferView"].get<std::size_t>()];
  const bool isShort = accessor["componentType"] == 5123;
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < accessor["count"].get<std::size_t>(); ++i) {
    const std::size_t at = view["byteOffset"].get<std::size_t>() + i * (isShort ? 2 : 4);
    std::uint32_t value = 0;
    std::memcpy(&value, glb.bin.data() + at, isShort ? 2 : 4);
    out.push_back(value);
  }
  return out;
}

}  // namespace vemu::app::testing
