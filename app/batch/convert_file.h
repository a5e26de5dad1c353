#pragma once

// One file's conversion, as `vemu-cli convert` runs it alone or in a batch:
// read as the window's open reads it, fitted, converted and written through
// whichever producer the options choose.

#include <cstddef>
#include <string>
#include <vector>

#include "convert_batch.h"
#include "file_conversion.h"
#include "file_result.h"
#include "zark/shape_model.h"
#include "zark/shape_save.h"

namespace vemu::cli {

// Converts `input` into `output` as `conversion` says. With a `group`, the
// output waits in it, tagged `tag`, for the group's commit. `readFrom`, when
// given, is read in place of `input`, which messages name. Whatever can fail
// is done before the output is written: a file reported failed is never on
// disk. Throws nothing for a bad file: a failure is the result.
[[nodiscard]] FileResult convertFile(const std::string& input, const std::string& output,
                                     const FileConversion& conversion, SaveGroup* group = nullptr,
                                     std::size_t tag = 0, const std::string& readFrom = {});

// The files of `request`, each converted as convertFile converts it with
// `conversion`, read through the descriptor held open for it (HeldInput),
// within its worker's share of the cores: `vemu-cli convert --out-dir` and
// the window's folder conversion alike. Returns the batch's exit code (see
// runConvertBatch).
[[nodiscard]] int convertFiles(const ConvertBatchRequest& request, FileConversion conversion,
                               std::ostream& err);

// The columns a batch's report gives each file: the objects, primitives and
// vertices its input held.
[[nodiscard]] const std::vector<std::string>& shapeReportColumns();
// The values of those columns for the model whose first object is `shape`.
[[nodiscard]] ReportValues shapeReportValues(const TZARK_Object* shape);

}  // namespace vemu::cli
