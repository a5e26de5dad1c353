#pragma once

// Where a converted file's text goes, whatever produces it (the canonical
// text, the input's own layout, an export): standard output, another stream,
// or a file replaced whole, alone or in a batch's save group.

#include <cstddef>
#include <ostream>
#include <string>

#include "core/language.h"
#include "file_result.h"
#include "output_target.h"
#include "zark/shape_save.h"

namespace vemu::cli {

// Where one file's text is written, beside its path and target.
struct OutputPlace {
  // With a group, a file's text waits in it, tagged `tag`, for the group's
  // commit; without one it is put in place at once.
  SaveGroup* group = nullptr;
  std::size_t tag = 0;
  std::ostream* standardOutput = nullptr;  // where "-o -" writes
  app::Language language = app::Language::kEnglish;
};

// Writes what `text` produces to `output`, of kind `target`. A stream takes
// the text as it comes (it may then hold part of it); a file is replaced
// whole or not at all. A failure is about `output`, saying why it could not
// be written; a producer that stops on its own (the input could not be read
// again, say) knows better, and its caller says so instead.
[[nodiscard]] FileResult writeOutput(const OutputTarget& target, const std::string& output,
                                     vemu::TextProducer& text, const OutputPlace& place);

}  // namespace vemu::cli
