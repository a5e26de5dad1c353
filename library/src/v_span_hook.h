#pragma once

// How a kept-layout conversion learns from the reader where each V number
// stands in the file: the load hands the span of every vertex's V token, in
// file order, to a recorder, when one is set.

#include "zark/token_reader.h"

namespace vemu::detail {

class VSpanRecorder {
 public:
  // Takes the span of the next V token; may throw std::bad_alloc.
  virtual void add(const TokenSpan& span) = 0;

 protected:
  ~VSpanRecorder() = default;
};

// The recorder of the loads to come (null: none, the default).
void setVSpanRecorder(VSpanRecorder* recorder) noexcept;

}  // namespace vemu::detail
