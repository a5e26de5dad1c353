/*
 * Takes picture choices from command-line values to a finished export. The choices are parsed,
 * their pictures are loaded into a list in the same order, and the export then ties each choice to
 * an attribute by its index, so the two lists must stay aligned. The export remaps the opened
 * model's V in place before it hands the model to a file writer or, for a stream, to a producer
 * that writes .glb. Failures come back as results that name the picture, input or output
 * concerned.
 */
#include "export_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <system_error>

#include "command_support.h"
#include "core/conversion.h"
#include "core/messages.h"
#include "core/picture_module.h"
#include "core/shift_jis.h"
#include "core/texts.h"
#include "core/texture_view.h"
#include "picture_loader.h"
#include "vemu_version.h"
#include "write_output.h"
#include "zark/errors.h"
#include "zark/shape_writer.h"

namespace vemu::cli {
namespace {

namespace fs = std::filesystem;

// A .glb into a stream that is no file (standard output, a pipe, a device).
class GlbStreamText final : public vemu::TextProducer {
 public:
  GlbStreamText(const TZARK_Object* shape, const app::ExportRequest& request,
                app::ExportResult& result)
      : shape_(shape), request_(request), result_(result) {}
  // The full result goes out through the reference, since the sink's caller learns only true or
  // false from here.
  bool produce(vemu::TextSink& sink) override {
    result_ = app::writeGlb(shape_, request_, sink);
    return result_.ok();
  }

 private:
  const TZARK_Object* shape_;
  // Both references belong to the caller and must outlive the producer; exportFile keeps them as
  // locals around writeOutput.
  const app::ExportRequest& request_;
  app::ExportResult& result_;
};

// The picture as PNG, written by the picture module to a temporary file and
// read back: the module writes files only.
bool encodePng(pictures::ImageFiles& files, const app::PixelImage& image, std::string& bytes,
               pictures::PictureProblem& problem) {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, otherwise the name would land in the root folder.
  std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                     "/vemu-picture-XXXXXX.png";
  // The 4 is the length of ".png", which mkstemps leaves alone while it overwrites the six X in
  // name itself. The file now exists under a unique name, so the descriptor can be closed and the
  // module given the path.
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) {
    problem.kind = pictures::PictureProblem::Kind::kCannotWrite;
    problem.detail = std::make_error_code(static_cast<std::errc>(errno)).message();
    return false;
  }
  ::close(fd);
  bool ok = files.saveImage(name, image, problem);
  if (ok) {
    std::ifstream in(name, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that cannot be opened again leaves the stream in a failed state, which is reported as
    // kNotAFile.
    ok = in && !in.bad();
    if (!ok) problem.kind = pictures::PictureProblem::Kind::kNotAFile;
  }
  ::unlink(name.c_str());
  return ok;
}

}  // namespace

std::vector<TextureChoice> parseTextureChoices(const std::vector<std::string>& values) {
  std::vector<TextureChoice> choices;
  for (const std::string& value : values) {
    const std::size_t equals = value.find('=');
    std::error_code ec;
    // Only the first '=' splits: "sea=a=b.png" gives attribute "sea" and path "a=b.png". A value
    // such as "=a.png", with nothing before the '=', is taken whole as a path. With ec passed, a
    // failed lookup throws nothing and counts as no such file.
    if (equals == std::string::npos || equals == 0 || fs::exists(value, ec)) {
      choices.push_back({{}, value});
    } else {
      choices.push_back({value.substr(0, equals), value.substr(equals + 1)});
    }
  }
  return choices;
}

FileResult loadExportPictures(const std::vector<TextureChoice>& choices, app::ExportFormat format,
                              app::Language language, std::vector<app::ExportPicture>& pictures) {
  pictures.clear();
  // Without choices the picture module is not loaded at all, so a run without textures does not
  // depend on it.
  if (choices.empty()) return {};
  std::string error;
  const pictures::ImageFilesCreateFunction create = pictures::loadImageFilesEntry(language, error);
  if (create == nullptr) return failure(kExitFailure, choices.front().path, error);
  const std::unique_ptr<pictures::ImageFiles> files(create(pictures::kPictureModuleVersion));
  if (!files) {
    return failure(kExitFailure, choices.front().path,
                   app::text(app::TextId::kCliModuleOfAnotherBuild, language));
  }
  for (const TextureChoice& choice : choices) {
    app::ExportPicture picture;
    picture.path = choice.path;
    app::PixelImage image;
    pictures::PictureProblem problem;
    if (!files->loadImage(choice.path, image, problem)) {
      return failure(kExitFailure, choice.path,
                     app::text(app::TextId::kCliTextureUnreadable, language,
                               {app::pictureProblemText(problem, language)}));
    }
    picture.width = image.width;
    picture.height = image.height;
    // The encoder is handed over as a callback that captures problem by reference, so the reason
    // encodePng leaves there can be told in the kNotConverted case below.
    const app::ExportPictureProblem read = app::readExportPictureBytes(
        format, [&](std::string& bytes) { return encodePng(*files, image, bytes, problem); },
        picture);
    switch (read) {
      case app::ExportPictureProblem::kNone:
        break;
      case app::ExportPictureProblem::kUnreadable:
        // The decode above succeeded, so problem holds no reason yet for bytes that could not be
        // read; it is set here for the message.
        problem.kind = pictures::PictureProblem::Kind::kNotAFile;
        return failure(kExitFailure, choice.path,
                       app::text(app::TextId::kCliTextureUnreadable, language,
                                 {app::pictureProblemText(problem, language)}));
      case app::ExportPictureProblem::kNotPngOrJpeg:
        return failure(kExitUsage, choice.path,
                       app::text(app::TextId::kCliExportPictureNotPngOrJpeg, language));
      case app::ExportPictureProblem::kNotConverted:
        return failure(kExitFailure, choice.path,
                       app::text(app::TextId::kCliExportPictureNotConverted, language,
                                 {app::pictureProblemText(problem, language)}));
    }
    // Reached only for a picture without a problem, so entry c here belongs to choice c, the index
    // assignPictures stores.
    pictures.push_back(std::move(picture));
  }
  return {};
}

FileResult assignPictures(const std::vector<TextureChoice>& choices, const app::AttributeRows& rows,
                          const std::string& input, app::Language language,
                          app::ExportRequest& request) {
  request.pictureOfAttribute.clear();
  request.pictureForAll.reset();
  std::set<std::string> unknown;
  for (std::size_t c = 0; c < choices.size(); ++c) {
    const std::string& wanted = choices[c].attribute;
    if (wanted.empty()) {
      // With several choices that name no attribute, the last one wins.
      request.pictureForAll = c;
      continue;
    }
    // As --attr: the name as the file has it, or as the tool shows it.
    bool found = false;
    // Names as the file has them go first over all rows, so an exact match beats a decoded one in
    // an earlier row. Either pass stops at its first match.
    for (std::size_t r = 0; r < rows.rowCount() && !found; ++r) {
      found = rows.rowName(r) == wanted;
      if (found) request.pictureOfAttribute[rows.rowName(r)] = c;
    }
    for (std::size_t r = 0; r < rows.rowCount() && !found; ++r) {
      found = app::shiftJisToUtf8(rows.rowName(r)) == wanted;
      // The key is the row's own undecoded name even when the decoded one matched. A later choice
      // for the same attribute replaces the earlier index.
      if (found) request.pictureOfAttribute[rows.rowName(r)] = c;
    }
    // The loop goes on after an unknown name so that one failure can list them all, without
    // duplicates.
    if (!found) unknown.insert(wanted);
  }
  if (unknown.empty()) return {};
  return unknownAttributesFailure(rows, unknown, input, language);
}

std::string exportFormatOf(const std::string& to, const std::string& output,
                           std::optional<app::ExportFormat>& format) {
  // With "suf", or with both strings empty, format is left as the caller passed it, so it should
  // come in empty.
  if (!to.empty() && to != "suf") {
    format = app::exportFormatOfPath("." + to);
  } else if (to.empty() && !output.empty()) {
    format = app::exportFormatOfPath(output);
  }
  if (!to.empty() && !output.empty()) {
    const std::optional<app::ExportFormat> named = app::exportFormatOfPath(output);
    // Comparing with the optional also catches "suf": --to suf with -o a.glb leaves format empty,
    // which differs from the named .glb. An extension that names no export format raises no
    // conflict.
    if (named && named != format) {
      return "--to " + to + ": -o '" + output + "' names another format by its extension";
    }
  }
  return {};
}

FileResult exportFile(const OpenedShape& opened, const app::SphereFit& fit, unsigned passes,
                      const std::string& input, const std::string& output,
                      const OutputTarget& target, const ExportSetup& options, SaveGroup* group,
                      std::size_t tag) {
  const app::Language language = options.language;
  app::ExportRequest request;
  request.format = options.format;
  request.sphere = fit.sphere;
  request.passes = passes;
  // fit.units already follows --uv-units where it was given.
  request.units = app::uvUnitsFor(app::UvUnitsChoice::kAuto, fit.units);
  request.texturedRange = fit.texturedRange;
  request.pictures = *options.pictures;
  request.generator = std::string("Vemu ") + kVersion;
  // Names are checked before the remap, so an unknown attribute fails with the model unchanged and
  // nothing written.
  if (FileResult assigned =
          assignPictures(*options.textures, opened.rows, input, language, request);
      assigned.code != kExitOk) {
    return assigned;
  }
  // Converted here, within the run's share of the cores; the export writes
  // the model as it then is.
  app::convertSelected(opened.rows, fit.sphere, passes, options.coresShare);
  // The V are already remapped, so passes left at 2 would ask the export for two more on top.
  request.passes = 0;
  app::ExportResult exported;
  if (target.kind == OutputTarget::Kind::kFile) {
    exported = app::exportShape(output, opened.shape.get(), opened.rows, request, group, tag);
  } else {
    // Several files (.gltf, .obj) cannot go into one stream; the command
    // line refuses them before anything is read.
    GlbStreamText text(opened.shape.get(), request, exported);
    // The producer fills exported while this runs. A failed write returns at once, so the switch
    // below sees a stream's result only after writeOutput succeeded.
    FileResult written = writeOutput(
        target, output, text, {.standardOutput = options.standardOutput, .language = language});
    if (!written.succeeded()) return written;
  }
  switch (exported.problem) {
    case app::ExportProblem::kNone:
      break;
    case app::ExportProblem::kSaveFailed:
    case app::ExportProblem::kSinkFailed:
      // An export can fail on a file other than the one asked for; failedPath then names it, and
      // output stands in when it is empty.
      return failure(kExitFailure, exported.failedPath.empty() ? output : exported.failedPath,
                     app::saveFailureTextForCli(exported.why, language));
  }
  // Only the code and summary carry news here: convertFile appends the summary to its own result
  // and returns that one.
  FileResult result;
  if (options.verbose) {
    result.summary = app::text(
        app::TextId::kCliExportSummary, language,
        {std::to_string(exported.stats.triangles), std::to_string(exported.stats.polygons),
         std::to_string(exported.stats.concave), std::to_string(exported.stats.leftOut)});
  }
  return result;
}

}  // namespace vemu::cli
