#include "cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "core/attribute_selection.h"
#include "core/conversion.h"
#include "core/preview.h"
#include "core/texture_view.h"
#include "preview_loader.h"
#include "zark/number_text.h"
#include "zark/shape_model.h"

namespace vemu::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "vemu-cli";

struct ConvertOptions {
  std::vector<std::string> inputs;
  std::string output;
  std::string outDir;
  std::vector<std::string> attributes;
  std::string passesText = "1";
  unsigned passes = 1;
  std::string extent = "classic";
};

struct InfoOptions {
  std::string input;
};

struct PreviewOptions {
  std::string input;
  std::string output;
  std::vector<std::string> attributes;
};

// Every report is one line, whatever bytes a message or a path holds.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

void Report(std::ostream& err, const std::string& subject, const std::string& message) {
  err << kProgram << ": " << OneLine(subject) << ": " << OneLine(message) << '\n';
}

int UsageError(std::ostream& err, const std::string& message) {
  err << kProgram << ": " << OneLine(message) << "\nRun with --help for more information.\n";
  return kExitUsage;
}

// A model readied as the window's open command readies it: every attribute
// listed and selected, the UV range computed over all of them.
struct OpenedShape {
  ShapePtr shape;
  app::PlainAttributeRows rows;
  app::AttributeRowIndex index;  // declared after `shape`: released before it
  app::UVRange range;
};

int OpenShape(const std::string& input, OpenedShape& opened, std::ostream& err) {
  app::LoadedShape loaded;
  try {
    loaded = app::LoadShapeForConversion(input);
  } catch (const ZarkError& error) {
    Report(err, input, app::LoadErrorText(error));
    return kExitFailure;
  }
  switch (loaded.status) {
    case app::LoadStatus::kRejected:
      Report(err, input, loaded.message);
      return kExitFailure;
    case app::LoadStatus::kNoObject:
      Report(err, input, "no object in file (nothing to convert)");
      return kExitFailure;
    case app::LoadStatus::kLoaded:
      break;
  }
  opened.shape = std::move(loaded.shape);
  app::FillAttributeList(opened.shape.get(), opened.rows, opened.index);
  app::ComputeUVRange(opened.rows, opened.index, opened.range);
  return kExitOk;
}

// Selects exactly the rows named in `names` (byte for byte).
int SelectNamedRows(app::PlainAttributeRows& rows, const std::vector<std::string>& names,
                    const std::string& input, std::ostream& err) {
  const std::set<std::string> wanted(names.begin(), names.end());
  std::set<std::string> unknown = wanted;
  for (std::size_t r = 0; r < rows.rowCount(); ++r) {
    const bool named = wanted.count(rows.rowName(r)) != 0;
    rows.setRowSelected(r, named);
    if (named) unknown.erase(rows.rowName(r));
  }
  if (unknown.empty()) return kExitOk;
  std::string message = unknown.size() == 1 ? "no attribute named " : "no attributes named ";
  bool first = true;
  for (const std::string& name : unknown) {
    message += (first ? "'" : ", '") + name + "'";
    first = false;
  }
  Report(err, input, message + "; nothing written");
  return kExitUsage;
}

int ConvertOne(const std::string& input, const std::string& output, const ConvertOptions& options,
               std::ostream& err) {
  OpenedShape opened;
  if (const int code = OpenShape(input, opened, err); code != kExitOk) return code;
  if (!options.attributes.empty()) {
    if (const int code = SelectNamedRows(opened.rows, options.attributes, input, err);
        code != kExitOk) {
      return code;
    }
  }
  if (!app::ConvertAndSave(
          output, opened.shape.get(), opened.rows, opened.index, opened.range, options.passes,
          app::OnSaveFailure::kKeep,
          options.extent == "range" ? app::SphereExtent::kRange : app::SphereExtent::kClassic)) {
    Report(err, output, "cannot write the file; an existing file was left as it was");
    return kExitFailure;
  }
  return kExitOk;
}

// The entry for one file: its errors end here, so a batch goes on.
int ConvertGuarded(const std::string& input, const std::string& output,
                   const ConvertOptions& options, std::ostream& err) {
  try {
    return ConvertOne(input, output, options, err);
  } catch (const std::exception& error) {
    Report(err, input, error.what());
    return kExitFailure;
  }
}

bool ParsePasses(const std::string& text, unsigned& passes) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), passes);
  return ec == std::errc{} && end == text.data() + text.size();
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  const fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return false;
  const fs::path cb = fs::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

int RunBatch(ConvertOptions& options, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(options.outDir, ec)) {
    return UsageError(err, "--out-dir: '" + options.outDir + "' is not an existing folder");
  }
  std::vector<std::string> outputs;
  std::set<fs::path> names;
  for (const std::string& input : options.inputs) {
    const fs::path name = fs::path(input).filename();
    if (name.empty() || name == "." || name == "..") {
      return UsageError(err, "'" + input + "' does not name a file");
    }
    if (!names.insert(name).second) {
      return UsageError(
          err, "two inputs named '" + name.string() + "' would be written to the same output file");
    }
    outputs.push_back((fs::path(options.outDir) / name).string());
  }

  int worst = kExitOk;
  for (std::size_t i = 0; i < options.inputs.size(); ++i) {
    const std::string& input = options.inputs[i];
    const bool overwritesInput =
        std::any_of(options.inputs.begin(), options.inputs.end(),
                    [&](const std::string& other) { return SameFile(outputs[i], other); });
    int code = kExitOk;
    if (overwritesInput) {
      Report(err, input, "output '" + outputs[i] + "' is an input file; not converted");
      code = kExitFailure;
    } else {
      code = ConvertGuarded(input, outputs[i], options, err);
    }
    worst = std::max(worst, code);
  }
  return worst;
}

int RunConvert(ConvertOptions& options, std::ostream& err) {
  if (!ParsePasses(options.passesText, options.passes)) {
    return UsageError(err,
                      "--passes: '" + options.passesText + "' is not a whole number of 0 or more");
  }
  if (!options.outDir.empty()) return RunBatch(options, err);
  if (options.output.empty()) {
    return UsageError(err, "convert: -o OUTPUT (or --out-dir DIR) is required");
  }
  if (options.inputs.size() != 1) {
    return UsageError(err, "convert: -o takes one INPUT; use --out-dir DIR for several");
  }
  return ConvertGuarded(options.inputs.front(), options.output, options, err);
}

int RunInfo(const InfoOptions& options, std::ostream& out, std::ostream& err) {
  try {
    OpenedShape opened;
    if (const int code = OpenShape(options.input, opened, err); code != kExitOk) return code;
    std::size_t objects = 0, primitives = 0, vertices = 0;
    for (const TZARK_Object* obj = opened.shape.get(); obj != nullptr; obj = obj->Next) {
      ++objects;
      for (const TZARK_Primitive* prim = obj->Prims; prim != nullptr; prim = prim->Next) {
        ++primitives;
        for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) ++vertices;
      }
    }
    std::ostringstream text;
    text << "objects: " << objects << '\n'
         << "primitives: " << primitives << '\n'
         << "vertices: " << vertices << '\n';
    for (std::size_t r = 0; r < opened.rows.rowCount(); ++r) {
      text << "attribute: " << opened.rows.rowName(r) << '\n';
    }
    const app::UVRange& range = opened.range;
    text << "u-range: " << NumberText(range.RangeUMin, '.') << ' '
         << NumberText(range.RangeUMax, '.') << '\n'
         << "v-range: " << NumberText(range.RangeVMin, '.') << ' '
         << NumberText(range.RangeVMax, '.') << '\n';
    out << text.str();
    return kExitOk;
  } catch (const std::exception& error) {
    Report(err, options.input, error.what());
    return kExitFailure;
  }
}

// The three views of the selection, drawn as the window draws them, into a
// PNG. The drawing needs Qt, which only the preview module loads.
int RunPreview(const PreviewOptions& options, std::ostream& err) {
  try {
    OpenedShape opened;
    if (const int code = OpenShape(options.input, opened, err); code != kExitOk) return code;
    if (!options.attributes.empty()) {
      if (const int code = SelectNamedRows(opened.rows, options.attributes, options.input, err);
          code != kExitOk) {
        return code;
      }
    }
    std::string error;
    const preview::PreviewCreateFunction create = preview::LoadPreviewModule(error);
    if (create == nullptr) {
      err << kProgram << ": " << OneLine(error) << '\n';
      return kExitFailure;
    }
    const std::unique_ptr<preview::PreviewSheet> sheet(create(preview::kPreviewModuleVersion));
    if (!sheet) {
      err << kProgram << ": the preview module belongs to another build of vemu-cli\n";
      return kExitFailure;
    }
    for (const app::TViewKind kind : {app::vkXY, app::vkXZ, app::vkYZ}) {
      app::RenderView(sheet->viewCanvas(kind), opened.rows, opened.index, kind);
    }
    if (!sheet->savePng(options.output, error)) {
      Report(err, options.output, error);
      return kExitFailure;
    }
    return kExitOk;
  } catch (const std::exception& error) {
    Report(err, options.input, error.what());
    return kExitFailure;
  }
}

struct TextureOptions {
  std::string input;
  std::string output;
  std::vector<std::string> attributes;
  std::string texture;
  std::string view = "xz";
  double yaw = 0.0;
  double pitch = 0.0;
  int size = 512;
  bool smooth = false;
  std::string extent = "classic";
};

// The selection textured before and after the conversion, side by side, into
// a PNG; the picture reading and writing need Qt, which only the module loads.
int RunTexture(const TextureOptions& options, std::ostream& err) {
  try {
    OpenedShape opened;
    if (const int code = OpenShape(options.input, opened, err); code != kExitOk) return code;
    if (!options.attributes.empty()) {
      if (const int code = SelectNamedRows(opened.rows, options.attributes, options.input, err);
          code != kExitOk) {
        return code;
      }
    }
    std::string error;
    const preview::ImageFilesCreateFunction create = preview::LoadImageFilesModule(error);
    if (create == nullptr) {
      err << kProgram << ": " << OneLine(error) << '\n';
      return kExitFailure;
    }
    const std::unique_ptr<preview::ImageFiles> files(create(preview::kPreviewModuleVersion));
    if (!files) {
      err << kProgram << ": the preview module belongs to another build of vemu-cli\n";
      return kExitFailure;
    }
    app::PixelImage texture;
    if (options.texture.empty()) {
      texture = app::builtinTexture();
    } else if (!files->loadImage(options.texture, texture, error)) {
      Report(err, options.texture, error + "; nothing written");
      return kExitFailure;
    }

    app::TextureRenderOptions render;
    render.view = options.view == "xy"   ? app::TextureViewKind::kXY
                  : options.view == "yz" ? app::TextureViewKind::kYZ
                  : options.view == "uv" ? app::TextureViewKind::kUV
                                         : app::TextureViewKind::kXZ;
    render.yawDegrees = options.yaw;
    render.pitchDegrees = options.pitch;
    render.bilinear = options.smooth;
    render.extent =
        options.extent == "range" ? app::SphereExtent::kRange : app::SphereExtent::kClassic;
    app::PixelImage half;
    half.width = options.size;
    half.height = options.size;
    app::PixelImage sheet;
    sheet.width = 2 * options.size;
    sheet.height = options.size;
    sheet.pixels.resize(static_cast<std::size_t>(sheet.width) *
                        static_cast<std::size_t>(sheet.height));
    for (const app::UvSource source : {app::UvSource::kModel, app::UvSource::kConverted}) {
      render.source = source;
      app::renderTextureView(half, opened.rows, opened.index, opened.range, texture, render);
      // Left half before, right half after.
      const auto left = static_cast<std::size_t>(source == app::UvSource::kModel ? 0 : half.width);
      const auto width = static_cast<std::size_t>(half.width);
      for (std::size_t y = 0; y < static_cast<std::size_t>(half.height); ++y) {
        std::copy_n(half.pixels.data() + y * width, width,
                    sheet.pixels.data() + y * 2 * width + left);
      }
    }
    if (!files->savePng(options.output, sheet, error)) {
      Report(err, options.output, error);
      return kExitFailure;
    }
    return kExitOk;
  } catch (const std::exception& error) {
    Report(err, options.input, error.what());
    return kExitFailure;
  }
}

}  // namespace

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    CLI::App app{
        "Converts the texture coordinates (V) of .suf shape files from cylindrical to "
        "spherical mapping.",
        kProgram};
    app.require_subcommand(1);
    app.footer(
        "Exit codes: 0 success; 1 a file could not be read, held no object or could not be "
        "written; 2 usage error or unknown attribute.");

    ConvertOptions convertOptions;
    CLI::App* convert = app.add_subcommand(
        "convert",
        "Convert the V coordinates of the selected attributes (all by default) and save the "
        "whole shape. The range is taken over all attributes, as the window does on open.");
    convert->add_option("INPUT", convertOptions.inputs, "Shape file(s) to convert")
        ->required()
        ->type_name("FILE");
    CLI::Option* outputOption =
        convert->add_option("-o,--output", convertOptions.output, "Output file (one INPUT)")
            ->type_name("OUTPUT");
    CLI::Option* outDirOption =
        convert
            ->add_option("--out-dir", convertOptions.outDir,
                         "Write each INPUT under this folder by its file name; an input is "
                         "never overwritten")
            ->type_name("DIR");
    outputOption->excludes(outDirOption);
    convert
        ->add_option("--attr", convertOptions.attributes,
                     "Convert only this attribute (exact name; repeatable)")
        ->type_name("NAME")
        ->allow_extra_args(false);
    convert
        ->add_option("--passes", convertOptions.passesText,
                     "How many times to convert (default 1; 0 = load and save only)")
        ->type_name("N");
    convert
        ->add_option("--extent", convertOptions.extent,
                     "Which part of the V range the sphere spans: classic, d = (VMax - VMin) + 1 "
                     "(for V in texel units; the default), or range, d = VMax - VMin (VMin "
                     "and VMax the poles)")
        ->check(CLI::IsMember({"classic", "range"}))
        ->type_name("classic|range");

    InfoOptions infoOptions;
    CLI::App* info = app.add_subcommand(
        "info", "Print the counts, the attributes in list order and the UV range of a file");
    info->add_option("INPUT", infoOptions.input, "Shape file")->required()->type_name("FILE");

    PreviewOptions previewOptions;
    CLI::App* preview = app.add_subcommand(
        "preview",
        "Draw the XY, XZ and YZ views of the selected attributes (all by default) as the "
        "window shows them, into a PNG image");
    preview->add_option("INPUT", previewOptions.input, "Shape file")->required()->type_name("FILE");
    preview->add_option("-o,--output", previewOptions.output, "PNG file to write")
        ->required()
        ->type_name("IMAGE");
    preview
        ->add_option("--attr", previewOptions.attributes,
                     "Draw only this attribute (exact name; repeatable)")
        ->type_name("NAME")
        ->allow_extra_args(false);

    TextureOptions textureOptions;
    CLI::App* texture = app.add_subcommand(
        "texture",
        "Draw the selected attributes (all by default) textured, before (left) and after "
        "(right) the conversion that convert with the same options does, into a PNG of 2N x N "
        "pixels");
    texture->add_option("INPUT", textureOptions.input, "Shape file")->required()->type_name("FILE");
    texture->add_option("-o,--output", textureOptions.output, "PNG file to write")
        ->required()
        ->type_name("IMAGE");
    texture
        ->add_option("--attr", textureOptions.attributes,
                     "Draw and convert only this attribute (exact name; repeatable)")
        ->type_name("NAME")
        ->allow_extra_args(false);
    texture
        ->add_option("--texture", textureOptions.texture,
                     "Picture to lay on the shape (default: a built-in latitude/longitude grid)")
        ->type_name("IMG");
    texture
        ->add_option("--view", textureOptions.view,
                     "xy, xz (default) or yz as the previews, or uv: the UV layout")
        ->check(CLI::IsMember({"xy", "xz", "yz", "uv"}))
        ->type_name("VIEW");
    texture->add_option("--yaw", textureOptions.yaw, "Turn about the vertical axis, in degrees")
        ->check(CLI::Range(-1e6, 1e6))
        ->type_name("DEG");
    texture
        ->add_option("--pitch", textureOptions.pitch, "Then tilt the top towards you, in degrees")
        ->check(CLI::Range(-1e6, 1e6))
        ->type_name("DEG");
    texture->add_option("--size", textureOptions.size, "Height N of the picture (default 512)")
        ->check(CLI::Range(1, preview::kMaxImageSide / 2))
        ->type_name("N");
    texture->add_flag("--smooth", textureOptions.smooth, "Bilinear texture filtering");
    texture
        ->add_option("--extent", textureOptions.extent,
                     "classic (default) or range, as for convert")
        ->check(CLI::IsMember({"classic", "range"}))
        ->type_name("classic|range");

    // A first word that is no command would otherwise be reported as a
    // missing command.
    if (!args.empty() && !args.front().empty() && args.front().front() != '-') {
      const std::string& word = args.front();
      if (app.get_subcommands([&word](CLI::App* sub) { return sub->check_name(word); }).empty()) {
        return UsageError(err, "unknown command '" + word + "'");
      }
    }

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
      app.parse(reversed);
    } catch (const CLI::ParseError& error) {
      std::ostringstream helpOut, errorOut;
      const int code = app.exit(error, helpOut, errorOut);
      out << helpOut.str();
      err << errorOut.str();
      return code == 0 ? kExitOk : kExitUsage;
    }

    if (convert->parsed()) return RunConvert(convertOptions, err);
    if (info->parsed()) return RunInfo(infoOptions, out, err);
    if (preview->parsed()) return RunPreview(previewOptions, err);
    if (texture->parsed()) return RunTexture(textureOptions, err);
    return UsageError(err, "a command is required");
  } catch (const std::exception& error) {
    err << kProgram << ": " << OneLine(error.what()) << '\n';
    return kExitFailure;
  }
}

}  // namespace vemu::cli
