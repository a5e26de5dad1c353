#include "core/texture_view.h"

namespace vemu::app {

TextureRenderStats renderTextureView(PixelImage& target, const AttributeRows&,
                                     const AttributeRowIndex&, const UVRange&, const PixelImage&,
                                     const TextureRenderOptions&) {
  const int w = target.width > 0 ? target.width : 0;
  const int h = target.height > 0 ? target.height : 0;
  target.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xff000000u);
  return {};
}

PixelImage builtinTexture() {
  PixelImage image;
  image.width = 1024;
  image.height = 512;
  image.pixels.assign(1024 * 512, 0xff808080u);
  return image;
}

ConversionSummary summarizeConversion(const AttributeRows&, const AttributeRowIndex&,
                                      const UVRange& range, SphereExtent) {
  ConversionSummary summary;
  summary.vMin = range.RangeVMin;
  summary.vMax = range.RangeVMax;
  return summary;
}

}  // namespace vemu::app
