#pragma once

// What became of one file: a failure names the file it is about (the input,
// or the output that could not be written) and says why, so that a single
// conversion reports it at once and a batch records it.

#include <string>

#include "cli.h"
#include "zark/shape_model.h"

namespace vemu::cli {

struct FileResult {
  int code = kExitOk;
  std::string subject;
  std::string message;
  ShapeCounts counts;
  std::string summary;  // for --verbose: what a conversion did, without the file's name
};

}  // namespace vemu::cli
