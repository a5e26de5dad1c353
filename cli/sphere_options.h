#pragma once

// The options that fit the conversion's sphere, as convert and texture both
// take them: --extent, --range, --poles and --uv-units.

#include <string>

#include "core/sphere_fit.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vemu::cli {

// The options as given; an empty text is an option not given.
struct SphereOptionTexts {
  std::string extent;   // classic, range or auto (the command line checks the word)
  std::string range;    // file or selected
  std::string poles;    // VMIN:VMAX
  std::string uvUnits;  // auto, normalized or texels
};

// Adds --extent, --range, --poles and --uv-units to `command`, as convert
// and texture both take them, read into `texts`.
void addSphereOptions(CLI::App& command, SphereOptionTexts& texts);

// Reads `texts` into `options`. Returns false with a one-line usage error in
// `error` (English, naming the option) for poles that are not two numbers
// with VMIN below VMAX, or that lie too far apart for a double. The
// numbers are read as a shape file's are: a sign, digits, a point and an
// exponent, whatever the locale.
[[nodiscard]] bool parseSphereOptions(const SphereOptionTexts& texts, app::SphereOptions& options,
                                      std::string& error);

}  // namespace vemu::cli
