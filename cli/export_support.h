#pragma once

// `vemu-cli convert` to .glb, .gltf and .obj: the pictures of --texture read
// before any file is converted, and laid on each file's attributes.

#include <string>
#include <vector>

#include "core/attribute_selection.h"
#include "core/language.h"
#include "core/shape_export.h"
#include "file_result.h"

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
                                        const app::PlainAttributeRows& rows,
                                        const std::string& input, app::Language language,
                                        app::ExportRequest& request);

}  // namespace vemu::cli
