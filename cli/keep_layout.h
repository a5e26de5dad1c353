#pragma once

// The texts of `convert --keep-layout`'s own failures: those of reading the
// input again to copy it.

#include <string>

#include "core/language.h"
#include "zark/kept_layout.h"

namespace vemu::cli {

// A stream (standard input, a pipe) whose bytes could not be kept for the
// second reading, `errnoValue` saying why; one line in `language`, without
// the file's name.
[[nodiscard]] std::string keptStreamFailureText(int errnoValue, app::Language language);

// Why the text of the input could not be copied, on one line in `language`,
// without the file's name (it is about the input). `toStream`: the output
// went to standard output, which may hold part of the text; otherwise
// nothing was written.
[[nodiscard]] std::string keptLayoutFailureText(const KeptLayoutResult& result,
                                                app::Language language, bool toStream);

}  // namespace vemu::cli
