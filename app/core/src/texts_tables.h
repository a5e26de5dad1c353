#pragma once

// The two tables behind text(): each language's file answers every id (the
// compiler warns of a missing case).

#include <string_view>

#include "core/texts.h"

namespace vemu::app::detail {

[[nodiscard]] std::string_view japaneseText(TextId id);
[[nodiscard]] std::string_view englishText(TextId id);

}  // namespace vemu::app::detail
