#pragma once

// The canonical text of a model (CR LF line ends), produced into any sink.
// Saving it to a file in place is shape_save.h's part.

#include <cstddef>

#include "zark/shape_model.h"
#include "zark/text_sink.h"

namespace vemu {

// Produces the canonical text of the model (null: no text) into `sink`,
// through a buffer of its own, so the text never sits in memory whole.
// Returns false as soon as the sink refuses. Throws std::bad_alloc when the
// buffer cannot be had.
// A model of many lines is printed on two threads when the process may use
// two cores within `coresShare` (see coresWithin; 0: no share); the bytes
// and the order they reach the sink in are the same, and the sink is only
// ever called from the calling thread.
[[nodiscard]] bool writeShapeText(const TZARK_Object* Shape, TextSink& sink,
                                  unsigned coresShare = 0);

namespace detail {

// Test hook: models of at least `minLines` lines of text take the threaded
// path, cut into segments of `segmentLines` lines (0: the default for
// either), so that small models can run it.
void setParallelTextForTesting(std::size_t minLines, std::size_t segmentLines) noexcept;

}  // namespace detail

}  // namespace vemu
