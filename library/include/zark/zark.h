#pragma once

// TZARK's library operations. In the desktop program they are methods of the
// hidden host window TZARK; they use no state of that window, so they live
// here in a plain class the window derives from, and the command-line tool
// and the tests use them without any GUI library.

#include <string>

#include "zark/errors.h"
#include "zark/shape_model.h"
#include "zark/shape_reader.h"
#include "zark/shape_save.h"
#include "zark/token_reader.h"

namespace vemu {

class ZarkLibrary {
 public:
  virtual ~ZarkLibrary() = default;

  static bool IsDelimiter(unsigned char c) noexcept { return vemu::IsDelimiter(c); }
  static void ReadWord(const std::string& FileName, std::string& Token) {
    vemu::ReadWord(FileName, Token);
  }
  static void ReadToken(const std::string& FileName, std::string& Token) {
    vemu::ReadToken(FileName, Token);
  }
  [[nodiscard]] static TZARK_Object* LoadShape(const std::string& FileName) {
    return vemu::LoadShape(FileName);
  }
  [[nodiscard]] static bool SaveShape(const std::string& FileName,
                                      const TZARK_Object* Shape) noexcept {
    return vemu::SaveShape(FileName, Shape);
  }
  static void FreeShape(TZARK_Object*& Shape) noexcept { vemu::FreeShape(Shape); }
};

}  // namespace vemu
