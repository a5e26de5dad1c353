#pragma once

// Every text the converter's core and vemu-cli say to their user, by id, in
// either language: one table per language (texts_ja.cpp, texts_en.cpp), so a
// wording is changed, or a language added, in one place. The window's own
// texts are Qt translations; the library keeps its own Japanese messages,
// which the Japanese side shows as they are.
//
// A text is UTF-8 and may hold placeholders %1 ... %9, which text() fills
// with its arguments in order of number; an argument is inserted as its bytes
// are, never read for placeholders itself.

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/language.h"

namespace vemu::app {

enum class TextId {
  // Why a file could not be opened. In Japanese the library's own message is
  // shown for the reader's refusals and errors, so the ids marked "English"
  // have no Japanese text.
  kAtLine,               // %1 line number, %2 text
  kNoObject,             // the file holds no object
  kUnknownFormatAtLine,  // English; %1 line number
  kMalformedAtLine,      // English; %1 line number
  kOutOfMemoryAtLine,    // English; %1 line number
  kNotANumber,           // English; %1 the word, decoded
  kOverflow,             // English
  kOutOfMemory,          // English
  kFileNotFound,         // English, and the five below: input/output errors by code
  kInvalidFileName,
  kTooManyOpenFiles,
  kAccessDenied,
  kReadPastEnd,
  kDiskFullOnRead,
  kInputNotANumber,
  kInOutErrorWithReason,  // English; %1 the system's text
  kInOutErrorCode,        // English; %1 the code

  // The window's messages, several lines.
  kCouldNotOpen,            // %1 path, %2 the reason
  kCouldNotWrite,           // %1 path; the first line of a failed save
  kSaveFolderMissing,       // %1 folder; the second line: the cause
  kSaveFolderNotWritable,   // %1 folder
  kSaveFolderReadOnlyDisk,  // %1 folder
  kSaveTargetIsFolder,      // %1 path
  kSaveTargetReadOnly,      // %1 path
  kSaveTargetNotRegular,    // %1 path
  kSaveDiskFull,
  kSaveTargetIsLink,  // %1 path
  kSaveFolderIsLink,  // %1 the link
  kSaveSystemError,   // %1 the system's text
  kSaveCauseUnknown,
  kSaveTargetUnchanged,  // a third line, when a file was at the path

  // vemu-cli's messages, one line each after "vemu-cli: FILE: ".
  kCliCannotWrite,             // %1 the cause, one of the eleven below
  kCliSaveFolderMissing,       // %1 folder
  kCliSaveFolderNotWritable,   // %1 folder
  kCliSaveFolderReadOnlyDisk,  // %1 folder
  kCliSaveTargetIsFolder,
  kCliSaveTargetReadOnly,
  kCliSaveTargetNotRegular,
  kCliSaveDiskFull,
  kCliSaveTargetIsLink,
  kCliSaveFolderIsLink,  // %1 the link
  kCliSaveSystemError,   // %1 the system's text
  kCliSaveCauseUnknown,
  kCliSaveTargetUnchanged,  // %1 the message it is added to
  kCliNoObject,
  kCliCannotWriteStandardOutput,
  kCliCannotWriteStream,  // %1 the system's text
  kCliOutputIsSocket,
  kCliCannotWriteReport,
  kCliModuleOfAnotherBuild,
  kCliTextureUnreadable,           // %1 the picture reader's reason
  kCliPictureNotWritable,          // %1 the picture writer's reason
  kCliExportPictureNotPngOrJpeg,   // a .gltf's picture is neither PNG nor JPEG
  kCliExportPictureNotConverted,   // %1 why the picture could not become PNG
  kCliExportClamped,               // %1 numbers beyond a 32-bit float, written as its largest
  kCliExportSummary,               // %1 triangles, %2 polygons, %3 concave, %4 left out
  kCliUnknownAttribute,            // %1 a name, quoted as the messages and -v quote one
  kCliUnknownAttributeSeparator,   // between two of those
  kCliNoAttributeNamed,            // %1 the unknown name, %2 the names the file has
  kCliNoAttributesNamed,           // %1 the unknown names, %2 the names the file has
  kCliNoAttributeNamedNoneThere,   // %1 the unknown name; the file has no attribute
  kCliNoAttributesNamedNoneThere,  // %1 the unknown names; the file has no attribute
  // The window's export command; %1 the file chosen, or the picture's file
  // for a texture the export cannot take.
  kExportNoShape,
  kExportUnknownFormat,
  kExportTextureUnreadable,
  kExportTextureNotPngOrJpeg,  // for a .gltf
  kExportTextureNotConverted,  // for a .glb
  // The picture module that preview and texture load.
  kCliNoProgramFolder,   // %1 the system's reason
  kCliModuleNotFound,    // %1 the module's file, %2 the folder beside the program, %3 lib/vemu
  kCliModuleCannotLoad,  // %1 the loader's reason
  // Why the picture module could not read or write a picture
  // (pictures::PictureProblem); the words of Qt or a decoder come as they are.
  kPictureNoSuchFile,
  kPictureNotAFile,
  kPictureEmptyFile,
  kPictureUnknownFormat,
  kPictureTooLarge,
  kPictureTooLargeSized,  // %1 width, %2 height, %3 most pixels a side, %4 most MiB decoded
  kPictureCannotDecode,   // %1 the decoder's words
  kPictureDamaged,        // %1 the decoder's words
  kPictureNoPixels,
  kPictureCannotWriteType,  // %1 the extension, %2 the extensions that can be written
  kPictureTargetIsFolder,
  kPictureTargetNotRegular,
  kPictureCannotWrite,  // %1 Qt's words
  kPictureNothingToWrite,
  // A batch's own messages.
  kBatchCannotReadFolder,  // %1 the system's text
  kBatchCannotRead,        // %1 the system's text
  kBatchNotRegularFile,
  kBatchLinkLeadsNowhere,
  kBatchCannotMakeFolder,    // %1 the system's text
  kBatchWorkerStopped,       // %1 how it ended: a signal's name or kBatchExitStatus
  kBatchExitStatus,          // %1 the status
  kBatchProgress,            // %1 files done, %2 of all, %3 failed, %4 time elapsed
  kBatchTimeLeft,            // %1 time left; follows kBatchProgress
  kBatchSummary,             // %1 converted, %2 failed
  kBatchSummaryInterrupted,  // %1 converted, %2 failed, %3 not started
  kBatchStoppedAtOnce,       // a second stop signal ended the run
  // A kept-layout save's failures to read the input again, about the input
  // (vemu-cli's --keep-layout, the window's choice beside Go).
  kKeptCopyNotMade,      // %1 the system's text: a stream's bytes could not be kept
  kKeptInputUnreadable,  // %1 the system's text
  kKeptInputChanged,
  kKeptLayoutNotKept,             // no cause known
  kKeptNothingWritten,            // %1 the cause, one of the three above
  kKeptStandardOutputIncomplete,  // %1 the cause
  kKeptOutputIncomplete,          // %1 the cause, %2 the output (a device, a pipe)
  // The line convert prints when the default classic extent met V in
  // normalised units; %1 V min, %2 V max, %3 d.
  kCliHintClassicOnNormalizedV,
  // A batch's line at the end about the files that line was for.
  kCliBatchHintOneFile,
  kCliBatchHintFiles,  // %1 how many (not 1)
  // Added to the hint when the converted attributes span less V than the
  // file: %1 V min, %2 V max of their textured vertices.
  kCliHintRangeSelected,
  // Added to the batch's line: its one file (kCliBatchHintOneFile), or %1 of
  // its files (kCliBatchHintFiles) converted attributes that span less V.
  kCliBatchHintRangeSelectedOne,
  kCliBatchHintRangeSelectedSome,
  // A conversion of attributes of which no primitive carries U and V.
  kCliNothingToConvertNoAttribute,
  kCliNothingToConvertOneAttribute,  // %1 the name
  kCliNothingToConvertAttributes,    // %1 the names
  // %1 the reader's message ('' is not a number) when the file ended where a
  // primitive's number was due.
  kCliEndsInsidePrimitive,
  // --missing-attr: a batch's files that lack an attribute named with --attr.
  kBatchSummarySkipped,            // %1 converted, %2 skipped, %3 failed
  kBatchSummaryCopied,             // %1 converted, %2 copied, %3 failed
  kBatchSummaryNotStarted,         // %1 not started; follows either of the two above
  kBatchSkippedMissingAttribute,   // %1 the name, as kCliUnknownAttribute quotes it
  kBatchSkippedMissingAttributes,  // %1 the names
  kBatchCopiedMissingAttribute,    // %1 the name
  kBatchCopiedMissingAttributes,   // %1 the names
  // --verbose's line for a converted file: kCliSummary or kCliSummaryPoles,
  // then the units, then what applies of the rest, in this order.
  kCliConvertedNoAttribute,
  kCliConvertedOneAttribute,  // %1 the name
  kCliConvertedAttributes,    // %1 how many, %2 the names
  kCliOneVertex,
  kCliVertices,      // %1 how many
  kCliSummary,       // %1 attributes, %2 vertices, %3 V min, %4 V max, %5 d
  kCliSummaryPoles,  // %1 attributes, %2 vertices, %3 bottom pole, %4 top pole, %5 d
  kCliSummaryNormalizedUnits,
  kCliSummaryTexelUnits,
  kCliSummaryNoUv,  // no primitive carries U and V
  kCliSummaryOneOutsidePoles,
  kCliSummaryOutsidePoles,  // %1 how many V lay outside the poles (not 1)
  kCliSummaryKeptLayout,    // %1 the summary it ends (--keep-layout)
  // The window's Go: the question before a second conversion of the same
  // model, and the status line after a save.
  kWindowConvertAgain,
  kWindowGoStatus,       // %1 the attributes, %2 the vertices, %3 the sphere, %4 the file
  kWindowExtentClassic,  // %1 V min, %2 V max, %3 d
  kWindowExtentRange,    // %1 V min, %2 V max, %3 d
  kWindowPoles,          // %1 bottom pole, %2 top pole, %3 d
  // A kept-layout Go that could not copy its input: %1 the input, %2 the
  // cause (kKeptInputUnreadable, kKeptInputChanged or kKeptLayoutNotKept).
  kWindowKeptLayoutCause,
  kCliSummaryPasses,           // %1 how many passes (not 1)
  kWindowFolderReportWritten,  // %1 the report's path
  kWindowFolderNotConverted,   // %1 why, in English as a refused plan is said
  kWindowFolderFileLine,       // %1 the file, %2 what became of it
  // Not a text: how many ids come before it, for the tests that walk them
  // all. Keep it last.
  kCount,
};

// The text of `id` in `language` with its placeholders left in.
[[nodiscard]] std::string_view textPattern(TextId id, Language language);

// `pattern` with each %1 ... %9 replaced by that argument (a placeholder
// beyond the arguments given stays as it is); one pass, so an argument that
// holds "%1" is left alone.
[[nodiscard]] std::string fillText(std::string_view pattern,
                                   std::initializer_list<std::string_view> arguments);

// The text of `id` in `language`, filled with `arguments`.
[[nodiscard]] std::string text(TextId id, Language language,
                               std::initializer_list<std::string_view> arguments = {});

}  // namespace vemu::app
