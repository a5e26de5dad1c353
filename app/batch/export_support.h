#pragma once

// `vemu-cli convert` to .glb, .gltf and .obj: the pictures of --texture read
// before any file is converted, laid on each file's attributes, and each
// file's export into a file or a stream.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/attribute_selection.h"
#include "core/language.h"
#include "core/shape_export.h"
#include "core/sphere_fit.h"
#include "file_result.h"
#include "output_target.h"
#include "zark/shape_save.h"

namespace vemu::cli {

// One --texture: FILE for every attribute, or ATTR=FILE for one.
struct TextureChoice {
  std::string attribute;  // empty: every attribute
  std::string path;
};

// The --texture values as given. "ATTR=FILE" names an attribute unless the
// whole value is an existing file (a picture whose name holds '=').
[[nodiscard]] std::vector<TextureChoice> parseTextureChoices(
    const std::vector<std::string>& values);

// Reads every picture of `choices` as `texture` reads it (through the picture
// module), so that a picture that cannot be read is refused before anything
// is written; for .glb keeps the bytes to embed (PNG and JPEG as they are,
// any other format converted to PNG). Fills `pictures`, one per choice, in
// order. A failure names the picture: kExitFailure when it cannot be read or
// converted, kExitUsage for a .gltf picture that is neither PNG nor JPEG.
[[nodiscard]] FileResult loadExportPictures(const std::vector<TextureChoice>& choices,
                                            app::ExportFormat format, app::Language language,
                                            std::vector<app::ExportPicture>& pictures);

// Lays the pictures on the attributes of one file: an attribute named as
// --attr takes it (the bytes of the file, or decoded). A name the file lacks
// fails `input` with kExitUsage, listing the names it has.
[[nodiscard]] FileResult assignPictures(const std::vector<TextureChoice>& choices,
                                        const app::AttributeRows& rows, const std::string& input,
                                        app::Language language, app::ExportRequest& request);

// The format of convert's output: --to's (none for "suf"), or without --to
// the one -o's extension names (none: .suf). A usage error's message when -o's
// extension names another format than --to; empty otherwise.
[[nodiscard]] std::string exportFormatOf(const std::string& to, const std::string& output,
                                         std::optional<app::ExportFormat>& format);

struct OpenedShape;

// What convert's options say of every export of a run, read once before any
// file: the format, the --texture choices and their pictures (loaded by
// loadExportPictures), the language, -v, and where "-o -" writes.
struct ExportSetup {
  app::ExportFormat format = app::ExportFormat::kGlb;
  const std::vector<TextureChoice>* textures = nullptr;
  const std::vector<app::ExportPicture>* pictures = nullptr;
  app::Language language = app::Language::kEnglish;
  bool verbose = false;
  unsigned coresShare = 0;  // for the remap (see app::convertSelected)
  std::ostream* standardOutput = nullptr;
};

// The converted model of `opened` exported to `output` (see app::exportShape),
// `passes` times onto fit's sphere: into a file (with a `group`, waiting in it
// under `tag` for its commit), or as .glb into standard output or another
// stream. With -v its summary is the result's summary.
[[nodiscard]] FileResult exportFile(const OpenedShape& opened, const app::SphereFit& fit,
                                    unsigned passes, const std::string& input,
                                    const std::string& output, const OutputTarget& target,
                                    const ExportSetup& options, SaveGroup* group, std::size_t tag);

}  // namespace vemu::cli
