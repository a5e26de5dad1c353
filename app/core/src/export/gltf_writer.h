#pragma once

// glTF 2.0 out of a plan: the JSON, and the GLB container around it.

#include <cstddef>
#include <string>

#include "core/shape_export.h"
#include "export/plan.h"
#include "zark/text_sink.h"

namespace vemu::app::exporter {

// One .glb: the JSON chunk and the binary chunk. `output` is the file's own
// path, from which pictures are referred to.
class GlbText final : public vemu::TextProducer {
 public:
  GlbText(const Plan& plan, const ExportRequest& request, const std::string& output)
      : plan_(plan), request_(request), output_(output) {}
  bool produce(vemu::TextSink& sink) override;

  std::size_t concave = 0;  // polygons cut by ear clipping

 private:
  const Plan& plan_;
  const ExportRequest& request_;
  const std::string& output_;
};

// The JSON of a .gltf, which refers to its NAME.bin and its pictures.
class GltfText final : public vemu::TextProducer {
 public:
  GltfText(const Plan& plan, const ExportRequest& request, const std::string& output)
      : plan_(plan), request_(request), output_(output) {}
  bool produce(vemu::TextSink& sink) override;

 private:
  const Plan& plan_;
  const ExportRequest& request_;
  const std::string& output_;
};

// The NAME.bin beside a .gltf.
class BinText final : public vemu::TextProducer {
 public:
  BinText(const Plan& plan, const ExportRequest& request) : plan_(plan), request_(request) {}
  bool produce(vemu::TextSink& sink) override;

  std::size_t concave = 0;  // polygons cut by ear clipping

 private:
  const Plan& plan_;
  const ExportRequest& request_;
};

}  // namespace vemu::app::exporter
