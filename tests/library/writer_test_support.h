#pragma once

// What the writer's and the save's tests share: models built by hand, file
// helpers and a fresh folder per test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "zark/shape_model.h"
#include "zark/shape_save.h"
#include "zark/zark_source.h"

namespace vemu::test_support {

namespace fs = std::filesystem;

// Builds a model by hand, linked as the reader links it.
class ModelBuilder {
 public:
  TZARK_Object* object(const std::string& name) {
    auto* obj = new TZARK_Object;
    obj->Name = name;
    if (last_ == nullptr) {
      model_.reset(obj);
    } else {
      last_->Next = obj;
      obj->Prev = last_;
      obj->Attrs = last_->Attrs;
    }
    last_ = obj;
    prim_ = nullptr;
    return obj;
  }

  // A new attribute at the head of the chain (needs an object first).
  TZARK_Attribute* attribute(const std::string& name) {
    auto* attr = new TZARK_Attribute;
    attr->Name = name;
    attr->Next = model_->Attrs;
    for (TZARK_Object* obj = model_.get(); obj != nullptr; obj = obj->Next) obj->Attrs = attr;
    return attr;
  }

  TZARK_Primitive* prim(TZARK_PrimKind kind, TZARK_Attribute* attr) {
    auto* prim = new TZARK_Primitive;
    prim->Kind = kind;
    prim->Attribute = attr;
    if (prim_ == nullptr) {
      last_->Prims = prim;
    } else {
      prim_->Next = prim;
      prim->Prev = prim_;
    }
    prim_ = prim;
    vertex_ = nullptr;
    return prim;
  }

  // The numbers the primitive's kind gives, in file order.
  void vertex(std::initializer_list<double> numbers) {
    auto* v = new TZARK_Vertex;
    if (vertex_ == nullptr) {
      prim_->Vertices = v;
    } else {
      vertex_->Next = v;
      v->Prev = vertex_;
    }
    vertex_ = v;
    // A fixed array, so the optimiser sees every read in bounds whatever the
    // caller passed; missing numbers read as 0.
    std::array<double, 8> n{};
    std::copy_n(numbers.begin(), std::min(numbers.size(), n.size()), n.begin());
    std::size_t at = 0;
    v->X = n[at++];
    v->Y = n[at++];
    v->Z = n[at++];
    if (prim_->Kind == pkShade || prim_->Kind == pkUVShade) {
      v->NX = n[at++];
      v->NY = n[at++];
      v->NZ = n[at++];
    }
    if (prim_->Kind == pkUVPoly || prim_->Kind == pkUVShade) {
      v->U = n[at++];
      v->V = n[at++];
    }
  }

  const TZARK_Object* model() const { return model_.get(); }

 private:
  ShapePtr model_;
  TZARK_Object* last_ = nullptr;
  TZARK_Primitive* prim_ = nullptr;
  TZARK_Vertex* vertex_ = nullptr;
};

inline std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder for each test, with the save's failure hooks off afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initializeZarkSource();
    char pattern[] = "/tmp/vemu-writer-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    detail::setWriteFailureAfterBytes(detail::kNoWriteFailure);
    detail::setSyncFailure(false);
    fs::remove_all(dir_);
  }

  std::set<std::string> folderEntries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  fs::path dir_;
};

}  // namespace vemu::test_support
