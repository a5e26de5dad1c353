#pragma once

// The binary buffer of .glb and .bin: vertices and indices straight from the
// model, then (in .glb) the embedded pictures, each part padded to 4 bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/shape_export.h"
#include "export/plan.h"
#include "zark/text_sink.h"

namespace vemu::app::exporter {

// Bytes gathered into a block before they reach the sink, so the sink sees
// few large writes however small each value is.
class BlockWriter {
 public:
  explicit BlockWriter(vemu::TextSink& sink) : sink_(sink) { block_.reserve(kSize); }
  bool put(const void* data, std::size_t size) {
    if (block_.size() + size > kSize && !flush()) return false;
    if (size > kSize) return sink_.write(static_cast<const char*>(data), size);
    block_.append(static_cast<const char*>(data), size);
    return true;
  }
  bool put(std::string_view text) { return put(text.data(), text.size()); }
  bool putU32(std::uint32_t value) { return put(&value, sizeof value); }
  bool pad(std::size_t written, char fill) {
    for (std::size_t n = written; n % 4 != 0; ++n) {
      if (!put(&fill, 1)) return false;
    }
    return true;
  }
  bool flush() {
    if (block_.empty()) return true;
    const bool ok = sink_.write(block_.data(), block_.size());
    block_.clear();
    return ok;
  }

 private:
  static constexpr std::size_t kSize = 1U << 16U;
  vemu::TextSink& sink_;
  std::string block_;
};

// The whole binary buffer, straight from the model into `out`; counts the
// polygons cut by ear clipping in `concave`.
bool writeBuffer(const Plan& plan, const ExportRequest& request, BlockWriter& out,
                 std::size_t& concave);

}  // namespace vemu::app::exporter
