/*
 * Declares the options that shape the conversion's sphere and turns their texts into
 * SphereOptions. addSphereOptions binds the texts to a command for CLI11 to fill;
 * parseSphereOptions runs afterwards, mapping words to choices and checking --poles, the one value
 * it can refuse with a message.
 */
#include "sphere_options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <string_view>

#include "choice_option.h"
#include "zark/number_parse.h"

namespace vemu::cli {
namespace {

// One number of --poles; NaN and infinity have no text in this form.
bool readPole(std::string_view text, double& value) {
  // The reader's rule allows spaces around a token; an option's value has none.
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  return vemu::tryParseNumber(text, value) == vemu::NumberStatus::kOk;
}

}  // namespace

bool parseSphereOptions(const SphereOptionTexts& texts, app::SphereOptions& options,
                        std::string& error) {
  if (texts.extent == "range") {
    options.extent = app::ExtentChoice::kRange;
  } else if (texts.extent == "auto") {
    options.extent = app::ExtentChoice::kAuto;
  } else {
    // An absent --extent ends up here like classic; the text itself still tells the two apart.
    options.extent = app::ExtentChoice::kClassic;
  }
  options.range = texts.range == "selected" ? app::RangeScope::kSelected : app::RangeScope::kFile;
  // Empty stands for auto, and clearing it drops a value left from an earlier parse.
  options.units.reset();
  if (texts.uvUnits == "normalized") options.units = app::UvUnits::kNormalized;
  if (texts.uvUnits == "texels") options.units = app::UvUnits::kTexels;
  options.poles.reset();
  if (texts.poles.empty()) return true;

  const std::string quoted = "--poles: '" + texts.poles + "'";
  const std::size_t colon = texts.poles.find(':');
  app::Poles poles;
  // The split is at the first colon: -0.5:255.5 gives -0.5 and 255.5, while 0: leaves an empty
  // top, which readPole refuses. Without a colon the test stops before the substr calls.
  if (colon == std::string::npos ||
      !readPole(std::string_view(texts.poles).substr(0, colon), poles.bottom) ||
      !readPole(std::string_view(texts.poles).substr(colon + 1), poles.top)) {
    error = quoted + " is not VMIN:VMAX, two numbers such as 0:1 or -0.5:255.5";
    return false;
  }
  // Equal poles are refused as well: 1:1 would leave a sphere of no height.
  if (!(poles.bottom < poles.top)) {
    error = quoted + ": the bottom pole VMIN must lie below the top pole VMAX";
    return false;
  }
  // Two finite poles can still overflow: -1e308:1e308 spans 2e308, beyond the largest double of
  // about 1.8e308.
  if (!std::isfinite(app::sphereOfPoles(poles).d)) {
    error = quoted + ": the poles lie too far apart to be converted";
    return false;
  }
  // Set after all the checks, so a refused text leaves the poles empty, though the other choices
  // are already stored.
  options.poles = poles;
  return true;
}

void addSphereOptions(CLI::App& command, SphereOptionTexts& texts) {
  CLI::Option* extent =
      addChoiceOption(command, "--extent", texts.extent,
                      "Which part of the V range the sphere spans: classic, d = (VMax - VMin) + 1 "
                      "(for V in texel units; the default), range, d = VMax - VMin (VMin and "
                      "VMax the poles), or auto: range for normalized V, classic for texels",
                      {"classic", "range", "auto"});
  CLI::Option* range =
      addChoiceOption(command, "--range", texts.range,
                      "Which vertices give the V range: file (the default: every attribute, "
                      "as the window does), or selected: only the converted attributes' "
                      "primitives that carry U and V",
                      {"file", "selected"});
  // CLI11 rejects --poles together with --extent or --range, since the poles replace what those
  // two decide; --uv-units stays allowed.
  command
      .add_option("--poles", texts.poles,
                  "The V of the sphere's bottom and top pole (d = VMAX - VMIN), instead of "
                  "--extent and --range; a V outside them goes to the nearest pole")
      ->type_name("VMIN:VMAX")
      ->excludes(extent)
      ->excludes(range);
  addChoiceOption(command, "--uv-units", texts.uvUnits,
                  "Units of U and V: auto (the default: as detected from the V of the vertices "
                  "that give the range), normalized (0..1 spans the picture) or texels (one unit "
                  "is one pixel of the picture); --extent auto follows them",
                  {"auto", "normalized", "texels"});
}

}  // namespace vemu::cli
