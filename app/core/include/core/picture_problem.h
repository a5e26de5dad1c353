#pragma once

// Why the picture module could not read or write a picture, as data. The
// module holds no texts: vemu-cli and the window say the problem in their
// language (core/messages.h, pictureProblemText).

#include <string>

namespace vemu::pictures {

struct PictureProblem {
  enum class Kind {
    kNone,
    // Reading a picture.
    kNoSuchFile,
    kNotAFile,
    kEmptyFile,
    kUnknownFormat,  // no reader here takes it
    kTooLarge,       // beyond kMaxImageSide or kMaxImageBytes; the size when known
    kCannotDecode,   // `detail`: the decoder's words
    kDamaged,        // decoded in part only; `detail`: the decoder's words
    kNoPixels,
    // Writing a picture.
    kCannotWriteType,  // `detail`: the extension; `formats`: the ones that can be written
    kTargetIsFolder,
    kTargetNotRegular,  // a device or a pipe, left as it was
    kCannotWriteStandardOutput,
    kCannotWrite,     // `detail`: Qt's words
    kNothingToWrite,  // an empty picture was handed over
  };
  Kind kind = Kind::kNone;
  std::string detail;   // one line, as Qt or the decoder said it (or the extension)
  std::string formats;  // kCannotWriteType: the extensions Qt writes here, ", " between them
  int width = 0;        // kTooLarge: the picture's size, 0 when it is not known
  int height = 0;
};

}  // namespace vemu::pictures
