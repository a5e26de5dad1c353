/*
 * Prepares the pictures that an export lays on its attributes. parseTextureChoices splits the
 * --texture values, loadExportPictures reads each picture through the picture module, and
 * assignPictures matches the choices to the attribute names of one shape. Position ties the steps
 * together: picture c belongs to choice c, and assignPictures stores that index, so the choices
 * must keep their order between the calls. Failures come back as a FileResult that names the
 * picture or the input.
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
#include "core/messages.h"
#include "core/picture_module.h"
#include "core/shift_jis.h"
#include "core/texts.h"
#include "core/texture_view.h"
#include "picture_loader.h"

namespace vemu::cli {
namespace {

namespace fs = std::filesystem;

// The picture as PNG, written by the picture module to a temporary file and
// read back: the module writes files only.
bool encodePng(pictures::ImageFiles& files, const app::PixelImage& image, std::string& bytes,
               pictures::PictureProblem& problem) {
  // An empty TMPDIR counts as unset; otherwise the name would start at the root folder.
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                     "/vemu-picture-XXXXXX.png";
  // mkstemps creates the file and writes its unique name over the X's in place; 4 is the length of
  // ".png", the suffix it must leave alone. The module takes a name, so the descriptor is closed
  // at once.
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
    // These iterators copy every byte; formatted reading would skip whitespace and damage the PNG.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ok = in && !in.bad();
    if (!ok) problem.kind = pictures::PictureProblem::Kind::kNotAFile;
  }
  ::unlink(name.c_str());
  // The temporary file is gone by now, whether or not the save and the read succeeded.
  return ok;
}

}  // namespace

std::vector<TextureChoice> parseTextureChoices(const std::vector<std::string>& values) {
  std::vector<TextureChoice> choices;
  for (const std::string& value : values) {
    const std::size_t equals = value.find('=');
    std::error_code ec;
    // "skin=a.png" gives attribute skin and path a.png, split at the first '='. A value with no
    // '=', with a leading one, or naming an existing file such as "a=b.png" is a path as a whole,
    // and its empty attribute means all attributes.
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
  // Without choices the picture module is not loaded at all, so such an export does not depend on
  // it.
  if (choices.empty()) return {};
  std::string error;
  const pictures::ImageFilesCreateFunction create = pictures::loadImageFilesEntry(language, error);
  // A module that fails to load concerns no single picture; the first one stands in as the subject
  // of the message.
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
    // The encoder is handed over as a callback that shares `image` and `problem`: what encodePng
    // records on failure is what the kNotConverted case words below.
    const app::ExportPictureProblem read = app::readExportPictureBytes(
        format, [&](std::string& bytes) { return encodePng(*files, image, bytes, problem); },
        picture);
    switch (read) {
      case app::ExportPictureProblem::kNone:
        break;
      case app::ExportPictureProblem::kUnreadable:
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
    // One picture is added per choice, in order, and any failure returns; this keeps index c the
    // same in both lists.
    pictures.push_back(std::move(picture));
  }
  return {};
}

FileResult assignPictures(const std::vector<TextureChoice>& choices,
                          const app::PlainAttributeRows& rows, const std::string& input,
                          app::Language language, app::ExportRequest& request) {
  // Cleared first, so that a request used for an earlier shape does not carry over its
  // assignments.
  request.pictureOfAttribute.clear();
  request.pictureForAll.reset();
  std::set<std::string> unknown;
  for (std::size_t c = 0; c < choices.size(); ++c) {
    const std::string& wanted = choices[c].attribute;
    if (wanted.empty()) {
      // A later choice for all attributes replaces an earlier one. With "a.png" and "skin=b.png",
      // pictureForAll is 0 and skin gets index 1.
      request.pictureForAll = c;
      continue;
    }
    // As --attr: the name as the file has it, or as the tool shows it.
    bool found = false;
    // All rows are tried for an exact match before any is decoded, so a name as stored in the file
    // wins over one that matches only as shown.
    for (std::size_t r = 0; r < rows.rowCount() && !found; ++r) {
      found = rows.rowName(r) == wanted;
      if (found) request.pictureOfAttribute[rows.rowName(r)] = c;
    }
    for (std::size_t r = 0; r < rows.rowCount() && !found; ++r) {
      found = app::shiftJisToUtf8(rows.rowName(r)) == wanted;
      // The key is the row's own bytes, not the UTF-8 text that was asked for.
      if (found) request.pictureOfAttribute[rows.rowName(r)] = c;
    }
    // Collected rather than returned at once, so that one message lists all unknown names, each
    // once.
    if (!found) unknown.insert(wanted);
  }
  if (unknown.empty()) return {};
  std::vector<std::string> present;
  for (std::size_t r = 0; r < rows.rowCount(); ++r) present.push_back(rows.rowName(r));
  const bool one = unknown.size() == 1;
  // With no attributes in the shape there are no names to offer, so this text leaves the list out.
  if (present.empty()) {
    return failure(kExitUsage, input,
                   app::text(one ? app::TextId::kCliNoAttributeNamedNoneThere
                                 : app::TextId::kCliNoAttributesNamedNoneThere,
                             language, {unknownNamesText(unknown, language)}));
  }
  return failure(
      kExitUsage, input,
      app::text(one ? app::TextId::kCliNoAttributeNamed : app::TextId::kCliNoAttributesNamed,
                language, {unknownNamesText(unknown, language), quotedNames(present)}));
}

}  // namespace vemu::cli
