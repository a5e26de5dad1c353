#pragma once

// The colours and proportions of the texture check's pictures.

#include <cstdint>

namespace vemu::app::texview {

inline constexpr std::uint32_t kBlack = 0xff000000u;
inline constexpr std::uint32_t kUntexturedGrey = 0xffa0a0a0u;
inline constexpr std::uint32_t kOutline = 0xffffffffu;
inline constexpr std::uint32_t kPictureEdge = 0xffffb000u;  // amber: not a UV polygon's white
inline constexpr double kMinShade = 0.4;
// The share of the target's shorter side the selection (or the unit square)
// may take: the rest is the margin.
inline constexpr double kFitShare = 0.9;

}  // namespace vemu::app::texview
