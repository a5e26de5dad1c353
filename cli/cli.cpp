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
#include "core/save_failure_text.h"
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
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

void report(std::ostream& err, const std::string& subject, const std::string& message) {
  err << kProgram << ": " << oneLine(subject) << ": " << oneLine(message) << '\n';
}

int usageError(std::ostream& err, const std::string& message) {
  err << kProgram << ": " << oneLine(message) << "\nRun with --help for more information.\n";
  return kExitUsage;
}

// Runs one file's steps; an error that escapes them is reported against
// `subject` and ends only that file, so a batch goes on.
template <typename Steps>
int reportErrors(const std::string& subject, std::ostream& err, Steps&& steps) {
  try {
    return steps();
  } catch (const std::exception& error) {
    report(err, subject, error.what());
    return kExitFailure;
  }
}

// A model readied as the window's open command readies it: every attribute
// listed, the UV range computed over all of them; then only the attributes
// named in `names` selected, when there are any.
struct OpenedShape {
  ShapePtr shape;
  app::PlainAttributeRows rows;
  app::AttributeRowIndex index;  // declared after `shape`: released before it
  app::UVRange range;
};

int selectNamedRows(app::PlainAttributeRows& rows, const std::vector<std::string>& names,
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
  report(err, input, message + "; nothing written");
  return kExitUsage;
}

int openShape(const std::string& input, const std::vector<std::string>& names, OpenedShape& opened,
              std::ostream& err) {
  app::OpenResult result = app::openShape(input, opened.rows, opened.index);
  switch (result.status) {
    case app::OpenStatus::kOpened:
      break;
    case app::OpenStatus::kNoObject:
      report(err, input, "no object in file (nothing to convert)");
      return kExitFailure;
    case app::OpenStatus::kRejected:
    case app::OpenStatus::kFailed:
      report(err, input, result.reason);
      return kExitFailure;
  }
  opened.shape = std::move(result.shape);
  app::ComputeUVRange(opened.rows, opened.index, opened.range);
  if (names.empty()) return kExitOk;
  return selectNamedRows(opened.rows, names, input, err);
}

int convertOne(const std::string& input, const std::string& output, const ConvertOptions& options,
               std::ostream& err) {
  return reportErrors(input, err, [&] {
    OpenedShape opened;
    if (const int code = openShape(input, options.attributes, opened, err); code != kExitOk) {
      return code;
    }
    SaveFailure why;
    if (!app::ConvertAndSave(output, opened.shape.get(), opened.rows, opened.index, opened.range,
                             options.passes, why, app::OnSaveFailure::kKeep)) {
      report(err, output, app::saveFailureTextEn(why));
      return kExitFailure;
    }
    return kExitOk;
  });
}

bool parsePasses(const std::string& text, unsigned& passes) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), passes);
  return ec == std::errc{} && end == text.data() + text.size();
}

bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  const fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return false;
  const fs::path cb = fs::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

int runBatch(ConvertOptions& options, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(options.outDir, ec)) {
    return usageError(err, "--out-dir: '" + options.outDir + "' is not an existing folder");
  }
  std::vector<std::string> outputs;
  std::set<fs::path> names;
  for (const std::string& input : options.inputs) {
    const fs::path name = fs::path(input).filename();
    if (name.empty() || name == "." || name == "..") {
      return usageError(err, "'" + input + "' does not name a file");
    }
    if (!names.insert(name).second) {
      return usageError(
          err, "two inputs named '" + name.string() + "' would be written to the same output file");
    }
    outputs.push_back((fs::path(options.outDir) / name).string());
  }

  int worst = kExitOk;
  for (std::size_t i = 0; i < options.inputs.size(); ++i) {
    const std::string& input = options.inputs[i];
    const bool overwritesInput =
        std::any_of(options.inputs.begin(), options.inputs.end(),
                    [&](const std::string& other) { return sameFile(outputs[i], other); });
    int code = kExitOk;
    if (overwritesInput) {
      report(err, input, "output '" + outputs[i] + "' is an input file; not converted");
      code = kExitFailure;
    } else {
      code = convertOne(input, outputs[i], options, err);
    }
    worst = std::max(worst, code);
  }
  return worst;
}

int runConvert(ConvertOptions& options, std::ostream& err) {
  if (!parsePasses(options.passesText, options.passes)) {
    return usageError(err,
                      "--passes: '" + options.passesText + "' is not a whole number of 0 or more");
  }
  if (!options.outDir.empty()) return runBatch(options, err);
  if (options.output.empty()) {
    return usageError(err, "convert: -o OUTPUT (or --out-dir DIR) is required");
  }
  if (options.inputs.size() != 1) {
    return usageError(err, "convert: -o takes one INPUT; use --out-dir DIR for several");
  }
  return convertOne(options.inputs.front(), options.output, options, err);
}

int runInfo(const InfoOptions& options, std::ostream& out, std::ostream& err) {
  return reportErrors(options.input, err, [&] {
    OpenedShape opened;
    if (const int code = openShape(options.input, {}, opened, err); code != kExitOk) return code;
    const ShapeCounts counts = countShape(opened.shape.get());
    std::ostringstream text;
    text << "objects: " << counts.objects << '\n'
         << "primitives: " << counts.primitives << '\n'
         << "vertices: " << counts.vertices << '\n';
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
  });
}

// The three views of the selection, drawn as the window draws them, into a
// PNG. The drawing needs Qt, which only the preview module loads.
int runPreview(const PreviewOptions& options, std::ostream& err) {
  return reportErrors(options.input, err, [&] {
    OpenedShape opened;
    if (const int code = openShape(options.input, options.attributes, opened, err);
        code != kExitOk) {
      return code;
    }
    std::string error;
    const preview::PreviewCreateFunction create = preview::LoadPreviewModule(error);
    if (create == nullptr) {
      err << kProgram << ": " << oneLine(error) << '\n';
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
      report(err, options.output, error);
      return kExitFailure;
    }
    return kExitOk;
  });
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

    // A first word that is no command would otherwise be reported as a
    // missing command.
    if (!args.empty() && !args.front().empty() && args.front().front() != '-') {
      const std::string& word = args.front();
      if (app.get_subcommands([&word](CLI::App* sub) { return sub->check_name(word); }).empty()) {
        return usageError(err, "unknown command '" + word + "'");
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

    if (convert->parsed()) return runConvert(convertOptions, err);
    if (info->parsed()) return runInfo(infoOptions, out, err);
    if (preview->parsed()) return runPreview(previewOptions, err);
    return usageError(err, "a command is required");
  } catch (const std::exception& error) {
    err << kProgram << ": " << oneLine(error.what()) << '\n';
    return kExitFailure;
  }
}

}  // namespace vemu::cli
