#pragma once

// The texture check's UV view: one period of the picture with the selected
// polygons' outlines drawn at their U and V.

#include <optional>

#include "core/remap.h"
#include "core/texture_view.h"
#include "texture_view/sampler.h"
#include "texture_view/stop_check.h"

namespace vemu::app::texview {

TextureRenderStats renderUvLayout(PixelImage& target, const AttributeRows& list,
                                  const TextureSampler& sampler, const UvPeriod& period,
                                  const std::optional<VRemapper>& remap, StopCheck& stop);

}  // namespace vemu::app::texview
