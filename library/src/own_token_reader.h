#pragma once

// A token reader with state of its own, for a helper thread that cuts a file
// into tokens while the calling thread builds the model from them. It follows
// the program's reader byte for byte (the same code runs on other state), so
// its tokens and line counts are the ones the program's reader would give.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zark/token_reader.h"

namespace vemu::detail {

class OwnTokenReader {
 public:
  // Allocates the file window on the calling thread.
  OwnTokenReader();
  ~OwnTokenReader();
  OwnTokenReader(const OwnTokenReader&) = delete;
  OwnTokenReader& operator=(const OwnTokenReader&) = delete;

  // As readTokenView, on this reader's own file and counters.
  std::string_view next(const std::string& FileName);

  // Where `token`, the one next() has just handed out, stands in the file.
  TokenSpan span(std::string_view token) const noexcept;

  // What the program's reader would show after the same tokens.
  std::int32_t lineCount() const noexcept;
  bool inComment() const noexcept;
  bool fileOpen() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Leaves the program's reader as reading a file to its end leaves it: closed,
// handing out "" until the next reset.
void markTokenReaderEnded() noexcept;

}  // namespace vemu::detail
