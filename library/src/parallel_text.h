#pragma once

// writeShapeText's second path: a large model's text printed on two threads.

#include <optional>

#include "zark/shape_model.h"
#include "zark/shape_writer.h"

namespace vemu::detail {

// Writes the canonical text of `shape` (not null) into `sink` as
// writeShapeText does, printed on two threads, and returns whether the sink
// took all of it. Returns nothing, having written nothing, when the model is
// too small for a second thread to pay, the process may use one core, or no
// thread could be started: the caller then writes it on its own. Throws
// std::bad_alloc when memory runs out on either thread; no thread outlives
// the call.
[[nodiscard]] std::optional<bool> writeInParallel(const TZARK_Object* shape, TextSink& sink,
                                                  unsigned coresShare);

}  // namespace vemu::detail
