/*
 * Draws a shape into a picture file for two commands: preview, which shows three views, and
 * texture, which shows the model's texturing beside the converted one. Both first refuse an output
 * that would overwrite the input, then open the shape, load the picture module, ask whether the
 * output can be written, draw and save. The module reads and writes the images, while the textured
 * drawing goes into PixelImage buffers that are joined here into one sheet.
 */
#include "picture_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

#include "choice_option.h"
#include "command_support.h"
#include "core/conversion.h"
#include "core/picture_module.h"
#include "core/preview.h"
#include "core/sphere_fit.h"
#include "core/texts.h"
#include "core/texture_view.h"
#include "picture_loader.h"

namespace vemu::cli {
namespace {

// INPUT, -o IMAGE and --attr, as every command that draws a picture takes them.
void addPictureOptions(CLI::App& command, std::string& input, std::string& output,
                       std::vector<std::string>& attributes, const char* attributeHelp) {
  command.add_option("INPUT", input, "Shape file ('-': standard input)")
      ->required()
      ->type_name("FILE");
  command
      .add_option("-o,--output", output,
                  "Picture to write; its extension gives the format (none: PNG; '-': "
                  "standard output, as PNG)")
      ->required()
      ->type_name("IMAGE");
  // One value per --attr: otherwise "--attr skin model" would take the INPUT that follows as a
  // second name.
  command.add_option("--attr", attributes, attributeHelp)
      ->type_name("NAME")
      ->allow_extra_args(false);
}

// How `texture` is drawn: the view and turn of the options, and "after" as
// convert with the same options writes it.
app::TextureRenderOptions renderOptions(const TextureOptions& options,
                                        const app::SphereOptions& sphere, const app::SphereFit& fit,
                                        const app::PixelImage& texture) {
  app::TextureRenderOptions render;
  // A text that is none of the three tested, such as the default xz, gives the XZ view.
  render.view = options.view == "xy"   ? app::TextureViewKind::kXY
                : options.view == "yz" ? app::TextureViewKind::kYZ
                : options.view == "uv" ? app::TextureViewKind::kUV
                                       : app::TextureViewKind::kXZ;
  render.yawDegrees = options.yaw;
  render.pitchDegrees = options.pitch;
  render.bilinear = options.smooth;
  render.sphere = fit.sphere;
  // The units are empty when --uv-units is auto or absent; the choice then falls to uvUnitsFor
  // with the units the fit found.
  const app::UvUnitsChoice unitsChoice =
      sphere.units == app::UvUnits::kNormalized ? app::UvUnitsChoice::kNormalized
      : sphere.units == app::UvUnits::kTexels   ? app::UvUnitsChoice::kTexels
                                                : app::UvUnitsChoice::kAuto;
  // The picture counts for the period only when the user gave one; for the built-in grid a null
  // pointer is passed, so its own pixel size plays no part.
  render.period = app::uvPeriodFor(app::uvUnitsFor(unitsChoice, fit.units),
                                   options.texture.empty() ? nullptr : &texture, fit.texturedRange);
  return render;
}

// The selection textured before (left half) and after (right half) the
// conversion, each half `size` pixels square.
app::PixelImage drawBeforeAndAfter(const OpenedShape& opened, const app::PixelImage& texture,
                                   app::TextureRenderOptions render, int size) {
  // One buffer serves both turns of the loop: its rows are copied into the sheet before the second
  // drawing replaces them.
  app::PixelImage half;
  half.width = size;
  half.height = size;
  app::PixelImage sheet;
  sheet.width = 2 * size;
  sheet.height = size;
  // Widened before multiplying; the largest --size, 4096, makes 8192 x 4096 = 33554432 pixels.
  sheet.pixels.resize(static_cast<std::size_t>(sheet.width) *
                      static_cast<std::size_t>(sheet.height));
  for (const app::UvSource source : {app::UvSource::kModel, app::UvSource::kConverted}) {
    // This is the function's own copy of the options, so changing the source leaves the caller's
    // alone.
    render.source = source;
    app::renderTextureView(half, opened.rows, texture, render);
    const auto left = static_cast<std::size_t>(source == app::UvSource::kModel ? 0 : half.width);
    const auto width = static_cast<std::size_t>(half.width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(half.height); ++y) {
      // Rows of the sheet are twice as long as those of the half. With size 512, row 3 of the
      // converted half is read from 3 * 512 = 1536 and written from 3 * 1024 + 512 = 3584.
      std::copy_n(half.pixels.data() + y * width, width,
                  sheet.pixels.data() + y * 2 * width + left);
    }
  }
  return sheet;
}

}  // namespace

CLI::App* addPreviewCommand(CLI::App& app, PreviewOptions& options) {
  CLI::App* preview = app.add_subcommand(
      "preview",
      "Draw the XY, XZ and YZ views of the selected attributes (all by default) as the "
      "window shows them, into a picture (PNG, JPEG, BMP, ... by the extension of IMAGE)");
  addPictureOptions(*preview, options.input, options.output, options.attributes,
                    "Draw only this attribute (exact name; repeatable)");
  return preview;
}

CLI::App* addTextureCommand(CLI::App& app, TextureOptions& options) {
  CLI::App* texture = app.add_subcommand(
      "texture",
      "Draw the selected attributes (all by default) textured, before (left) and after "
      "(right) the conversion that convert with the same options does, into a picture of 2N x N "
      "pixels (PNG, JPEG, BMP, ... by the extension of IMAGE)");
  addPictureOptions(*texture, options.input, options.output, options.attributes,
                    "Draw and convert only this attribute (exact name; repeatable)");
  texture
      ->add_option("--texture", options.texture,
                   "Picture to lay on the shape (default: a built-in latitude/longitude grid)")
      ->type_name("IMG");
  addChoiceOption(*texture, "--view", options.view,
                  "xy, xz (default) or yz as the previews, or uv: the UV layout",
                  {"xy", "xz", "yz", "uv"})
      ->type_name("VIEW");
  texture->add_option("--yaw", options.yaw, "Turn about the vertical axis, in degrees")
      ->check(CLI::Range(-1e6, 1e6))
      ->type_name("DEG");
  texture->add_option("--pitch", options.pitch, "Then tilt the top towards you, in degrees")
      ->check(CLI::Range(-1e6, 1e6))
      ->type_name("DEG");
  texture->add_option("--size", options.size, "Height N of the picture (default 512, at most 4096)")
      ->check(CLI::Range(1, 4096))
      ->type_name("N");
  texture->add_flag("--smooth", options.smooth, "Bilinear texture filtering");
  // Kept as text: runTexture parses them, and needs to tell an --extent not given from one given
  // as classic.
  addSphereOptions(*texture, options.sphereTexts);
  return texture;
}

// The three views of the selection, drawn as the window draws them, into a
// picture of the format the output's extension names. The drawing needs Qt,
// which only the picture module loads.
int runPreview(const PreviewOptions& options, std::ostream& err) {
  if (overwritesFile(options.output, options.input)) {
    return usageError(err, "-o: '" + options.output + "' is the input file; nothing written");
  }
  OpenedShape opened;
  // The opened shape is declared outside the lambda because its rows are drawn after the lambda
  // has returned.
  const FileResult result = catchErrors(options.input, options.language, [&] {
    return openShape(options.input, options.attributes, options.language, opened);
  });
  if (result.code != kExitOk) return reportResult(err, result);
  std::string error;
  const pictures::PreviewCreateFunction create =
      pictures::loadPreviewSheetEntry(options.language, error);
  // Not tried when the first entry failed, so error keeps that first reason and the one null test
  // below covers both loads.
  const pictures::ImageFilesCreateFunction createFiles =
      create != nullptr ? pictures::loadImageFilesEntry(options.language, error) : nullptr;
  if (createFiles == nullptr) {
    err << kProgram << ": " << oneLine(error) << '\n';
    return kExitFailure;
  }
  // A null answer to the version passed here is reported below as a module of another build.
  const std::unique_ptr<pictures::PreviewSheet> sheet(create(pictures::kPictureModuleVersion));
  const std::unique_ptr<pictures::ImageFiles> files(createFiles(pictures::kPictureModuleVersion));
  if (!sheet || !files) {
    err << kProgram << ": " << app::text(app::TextId::kCliModuleOfAnotherBuild, options.language)
        << '\n';
    return kExitFailure;
  }
  pictures::PictureProblem problem;
  // Asked before drawing: an output that cannot be written as named is a mistake in the command
  // line, whereas a save that fails later gives kExitFailure.
  if (!files->canWrite(options.output, problem)) {
    report(err, options.output,
           app::text(app::TextId::kCliPictureNotWritable, options.language,
                     {app::pictureProblemText(problem, options.language)}));
    return kExitUsage;
  }
  // The canvases are those of the sheet, so what is drawn here is what saveImage writes; the
  // drawing must come first.
  app::RenderViews(
      {&sheet->viewCanvas(app::vkXY), &sheet->viewCanvas(app::vkXZ), &sheet->viewCanvas(app::vkYZ)},
      opened.rows);
  if (!sheet->saveImage(options.output, problem)) {
    report(err, options.output, app::pictureProblemText(problem, options.language));
    return kExitFailure;
  }
  return kExitOk;
}

// The selection textured before and after the conversion, side by side, into
// a picture of the format the output's extension names; the picture reading
// and writing need Qt, which only the module loads.
int runTexture(const TextureOptions& options, std::ostream& err) {
  app::SphereOptions sphere;
  // Checked before any file is touched, so a bad --poles is a usage error even when INPUT does not
  // exist.
  if (std::string error; !parseSphereOptions(options.sphereTexts, sphere, error)) {
    return usageError(err, error);
  }
  if (overwritesFile(options.output, options.input)) {
    return usageError(err, "-o: '" + options.output + "' is the input file; nothing written");
  }
  // This command reads a second file, which -o must not replace either.
  if (overwritesFile(options.output, options.texture)) {
    return usageError(err, "-o: '" + options.output + "' is the texture picture; nothing written");
  }
  // Each failure below names the file it concerns: INPUT for opening, the output for its format
  // and saving, the texture for reading. A module that cannot be loaded is reported under INPUT.
  return reportResult(
      err, catchErrors(options.input, options.language, [&] {
        OpenedShape opened;
        FileResult result = openShape(options.input, options.attributes, options.language, opened);
        if (result.code != kExitOk) return result;
        std::string error;
        const pictures::ImageFilesCreateFunction create =
            pictures::loadImageFilesEntry(options.language, error);
        if (create == nullptr) return failure(kExitFailure, options.input, error);
        const std::unique_ptr<pictures::ImageFiles> files(create(pictures::kPictureModuleVersion));
        if (!files) {
          return failure(kExitFailure, options.input,
                         app::text(app::TextId::kCliModuleOfAnotherBuild, options.language));
        }
        pictures::PictureProblem problem;
        // Settled before the texture is read and the sheet is drawn, so a wrong extension costs no
        // drawing.
        if (!files->canWrite(options.output, problem)) {
          return failure(kExitUsage, options.output,
                         app::text(app::TextId::kCliPictureNotWritable, options.language,
                                   {app::pictureProblemText(problem, options.language)}));
        }
        app::PixelImage texture;
        if (options.texture.empty()) {
          texture = app::builtinTexture();
        } else if (!files->loadImage(options.texture, texture, problem)) {
          return failure(kExitFailure, options.texture,
                         app::text(app::TextId::kCliTextureUnreadable, options.language,
                                   {app::pictureProblemText(problem, options.language)}));
        }

        // One fit serves the converted half and the hint further down, so both speak of the same
        // sphere.
        const app::SphereFit fit = app::fitSphere(opened.rows, opened.range, sphere);
        const app::PixelImage sheet = drawBeforeAndAfter(
            opened, texture, renderOptions(options, sphere, fit, texture), options.size);
        if (!files->saveImage(options.output, sheet, problem)) {
          return failure(kExitFailure, options.output,
                         app::pictureProblemText(problem, options.language));
        }
        // "After" drew what convert writes: the line convert says is due here too.
        if (options.sphereTexts.extent.empty()) {
          // Asked for only when --extent is absent; a user who wrote classic has chosen it, though
          // the fit is the same.
          const std::string hint = classicExtentHint(fit, options.language);
          // The hint goes to err after the picture is saved and leaves the result, and so the exit
          // code, as it is.
          if (!hint.empty()) report(err, options.input, hint);
        }
        return result;
      }));
}

}  // namespace vemu::cli
