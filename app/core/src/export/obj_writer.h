#pragma once

// OBJ and its MTL out of a plan. Numbers are written as the shortest text
// that reads back as the same double.

#include <cstddef>
#include <string>

#include "core/shape_export.h"
#include "export/plan.h"
#include "zark/text_sink.h"

namespace vemu::app::exporter {

// The .obj; `output` is its own path, which names the .mtl beside it.
class ObjText final : public vemu::TextProducer {
 public:
  ObjText(const Plan& plan, const ExportRequest& request, const std::string& output)
      : plan_(plan), request_(request), output_(output) {}
  bool produce(vemu::TextSink& sink) override;

  std::size_t concave = 0;  // polygons cut by ear clipping

 private:
  const Plan& plan_;
  const ExportRequest& request_;
  const std::string& output_;
};

// The .mtl beside it: one material each, pictures referred to from `output`.
class MtlText final : public vemu::TextProducer {
 public:
  MtlText(const Plan& plan, const ExportRequest& request, const std::string& output)
      : plan_(plan), request_(request), output_(output) {}
  bool produce(vemu::TextSink& sink) override;

 private:
  const Plan& plan_;
  const ExportRequest& request_;
  const std::string& output_;
};

}  // namespace vemu::app::exporter
