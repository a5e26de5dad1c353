#pragma once

// The library's process-wide state. One shape file is read at a time in the
// whole program, so the reader's visible progress and the last load's message
// live here rather than in an object. Single-threaded by design: a second
// load started meanwhile throws ReaderBusyError.

#include <cstdint>
#include <string>

#include "zark/shape_model.h"

namespace vemu {

// Which of the reader's own messages ZarkMessage holds, so that a front end
// can say the same thing in another language; kNone while it is empty.
enum class ZarkMessageCode { kNone, kUnknownFormat, kGrammar, kOutOfMemory };

struct ZarkSourceState {
  bool ShapeFileOpen = false;  // a shape file is open for reading
  // The line the most recent token came from, counted from 1 in the file
  // being read. Held at its largest value rather than wrapping round.
  std::int32_t LineCount = 0;
  bool InComment = false;   // a "/*" of an earlier token is still open
  std::string ZarkMessage;  // the message of the last failed load, or empty
  // What ZarkMessage says, and the line it names (0 while it is empty).
  ZarkMessageCode zarkMessageCode = ZarkMessageCode::kNone;
  std::int32_t zarkMessageLine = 0;
  TZARK_Object* TestShape = nullptr;  // the host window's test model
};

namespace detail {
extern ZarkSourceState zarkSourceState;
}

inline ZarkSourceState& zarkSource() noexcept { return detail::zarkSourceState; }

// The library's start state: reader ready, no file, empty texts, no model.
void initializeZarkSource() noexcept;
// The library's end: closes a file still open, releases TestShape, empties
// ZarkMessage and the reader's buffers.
void finalizeZarkSource() noexcept;

}  // namespace vemu
