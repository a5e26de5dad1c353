#pragma once

// The binary buffer of .glb and .bin: vertices and indices straight from the
// model, then (in .glb) the embedded pictures, each part padded to 4 bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/shape_export.h"
#include "export/plan.h"
#include "zark/buffered_sink.h"
#include "zark/text_sink.h"

namespace vemu::app::exporter {

// Bytes gathered into a block before they reach the sink, so the sink sees
// few large writes however small each value is.
class BlockWriter {
 public:
  explicit BlockWriter(vemu::TextSink& sink)
      : block_(std::make_unique_for_overwrite<char[]>(kSize)), out_(sink, block_.get(), kSize) {}
  bool put(const void* data, std::size_t size) {
    return out_.write(static_cast<const char*>(data), size);
  }
  bool put(std::string_view text) { return put(text.data(), text.size()); }
  bool putU32(std::uint32_t value) { return put(&value, sizeof value); }
  bool pad(std::size_t written, char fill) {
    for (std::size_t n = written; n % 4 != 0; ++n) {
      if (!put(&fill, 1)) return false;
    }
    return true;
  }
  bool flush() { return out_.flush(); }

 private:
  static constexpr std::size_t kSize = 1U << 16U;
  std::unique_ptr<char[]> block_;
  vemu::BufferedSink out_;
};

// The whole binary buffer, straight from the model into `out`; counts the
// polygons cut by ear clipping in `concave`.
bool writeBuffer(const Plan& plan, const ExportRequest& request, BlockWriter& out,
                 std::size_t& concave);

}  // namespace vemu::app::exporter
