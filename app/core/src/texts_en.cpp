// The English texts: the designed Japanese said in plain words.

#include "texts_tables.h"

namespace vemu::app::detail {

// Each text is a pattern for fillText. text() fills this one or the Japanese one with the same
// arguments, so a number must mean the same thing in both languages, and renumbering here means
// changing the callers too. The views point at string literals and stay valid for the whole run.
std::string_view englishText(TextId id) {
  using enum TextId;
  // clang-format off
  switch (id) {
    case kAtLine: return "line %1: %2";
    case kNoObject: return "the file holds no object";
    case kUnknownFormatAtLine: return "unknown shape file format at line %1";
    case kMalformedAtLine: return "the shape data is malformed at line %1";
    case kOutOfMemoryAtLine: return "out of memory at line %1";
    case kNotANumber: return "'%1' is not a number";
    case kOverflow: return "floating-point overflow";
    case kOutOfMemory: return "out of memory";
    case kFileNotFound: return "file not found";
    case kInvalidFileName: return "invalid file name";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kReadPastEnd: return "read past the end of the file";
    case kDiskFullOnRead: return "disk full";
    case kInputNotANumber: return "input is not a number";
    // The first form is for an error whose reason can be put in words, the second for a bare code.
    case kInOutErrorWithReason: return "I/O error: %1";
    case kInOutErrorCode: return "I/O error %1";

    // From here to kSaveTargetUnchanged the texts are whole sentences with double quotes and
    // periods, so they can stand one after another. The kCli texts below say the same as clauses
    // in lower case.
    case kCouldNotOpen: return "Could not open \"%1\".\n%2";
    case kCouldNotWrite: return "Could not write \"%1\". Nothing was saved or converted.";
    case kSaveFolderMissing: return "The folder \"%1\" does not exist.";
    case kSaveFolderNotWritable: return "No permission to write in the folder \"%1\".";
    case kSaveFolderReadOnlyDisk: return "The folder \"%1\" is on a read-only disk.";
    case kSaveTargetIsFolder: return "\"%1\" is a folder.";
    case kSaveTargetReadOnly: return "\"%1\" is read-only.";
    case kSaveTargetNotRegular: return "\"%1\" is not a regular file.";
    case kSaveDiskFull: return "The disk is full.";
    case kSaveTargetIsLink: return "\"%1\" is a symbolic link; it was left as it is.";
    case kSaveFolderIsLink: return "The folder \"%1\" is a symbolic link; nothing was written through it.";
    case kSaveSystemError: return "System error: %1";
    case kSaveCauseUnknown: return "The cause is unknown.";
    case kSaveTargetUnchanged: return "The existing file is unchanged.";

    // The clauses below fit into %1, which is why they have no capital and no period: "cannot
    // write the file: the disk is full".
    case kCliCannotWrite: return "cannot write the file: %1";
    case kCliSaveFolderMissing: return "the folder '%1' does not exist";
    case kCliSaveFolderNotWritable: return "no permission to write in the folder '%1'";
    case kCliSaveFolderReadOnlyDisk: return "the folder '%1' is on a read-only disk";
    case kCliSaveTargetIsFolder: return "it is a folder";
    case kCliSaveTargetReadOnly: return "the file is read-only";
    case kCliSaveTargetNotRegular: return "it is not a regular file";
    case kCliSaveDiskFull: return "the disk is full";
    case kCliSaveTargetIsLink: return "it is a symbolic link, left as it is; nothing was written through it";
    case kCliSaveFolderIsLink: return "'%1' is a symbolic link, left as it is; nothing was written through it";
    // The system's own words pass through unchanged; the sentence form above puts "System error: "
    // before them.
    case kCliSaveSystemError: return "%1";
    case kCliSaveCauseUnknown: return "unknown cause";
    // Wraps the message made so far instead of following it, so %1 must already be filled: "the
    // disk is full; the existing file was left as it was".
    case kCliSaveTargetUnchanged: return "%1; the existing file was left as it was";
    case kCliNoObject: return "no object in file (nothing to convert)";
    case kCliCannotWriteStandardOutput: return "cannot write to standard output";
    case kCliCannotWriteStream: return "cannot write: %1";
    case kCliOutputIsSocket: return "it is a socket, which cannot be opened as a file; nothing written";
    case kCliCannotWriteReport: return "cannot write the report";
    case kCliModuleOfAnotherBuild: return "the picture module belongs to another build of vemu-cli";
    // Two ids share one pattern. "Nothing written" is a promise to the user, so these ids fit only
    // failures that come before any output.
    case kCliTextureUnreadable:
    case kCliPictureNotWritable: return "%1; nothing written";
    // Belongs to .gltf alone, as the next one does to .glb: readExportPictureBytes refuses other
    // pictures for the first and tries to convert them for the second.
    case kCliExportPictureNotPngOrJpeg: return "a .gltf refers to its pictures, and glTF reads them only as PNG or JPEG; this picture is neither (export to .glb, which converts it, or convert it first); nothing written";
    case kCliExportPictureNotConverted: return "cannot convert the picture to PNG for the .glb: %1; nothing written";
    // The leading "; " shows that this continues a line already begun; other texts that open with
    // a semicolon or comma work the same way.
    case kCliExportClamped: return "; %1 numbers beyond the range of a 32-bit float written as its largest";
    case kExportNoShape: return "There is no shape to export. Open a shape file first.";
    // Lists the endings by hand, so a new export format has to be added here as well.
    case kExportUnknownFormat: return "Could not export to \"%1\".\nChoose a name ending in .glb, .gltf or .obj. Nothing was written.";
    case kExportTextureUnreadable: return "Could not read the texture \"%1\" for the export.\nNothing was written.";
    case kExportTextureNotPngOrJpeg: return "The texture \"%1\" is neither PNG nor JPEG, the only pictures a .gltf can refer to.\nExport to .glb, which converts it, or convert it first. Nothing was written.";
    case kExportTextureNotConverted: return "Could not convert the texture \"%1\" to PNG for the .glb.\nNothing was written.";
    case kCliExportSummary: return "; exported %1 triangles from %2 polygons (%3 concave), %4 primitives of fewer than three vertices left out";
    // Quotes a single name; several are joined with the separator below, giving 'a', 'b'. The
    // texts that take such a list therefore put no quotes of their own around %1.
    case kCliUnknownAttribute: return "'%1'";
    case kCliUnknownAttributeSeparator: return ", ";
    case kCliNoAttributeNamed: return "no attribute named %1; the file has: %2; nothing written";
    case kCliNoAttributesNamed: return "no attributes named %1; the file has: %2; nothing written";
    // A file without attributes gets its own wording, because "the file has: %2" would end in an
    // empty list.
    case kCliNoAttributeNamedNoneThere: return "no attribute named %1; the file has no attribute; nothing written";
    case kCliNoAttributesNamedNoneThere: return "no attributes named %1; the file has no attribute; nothing written";
    case kCliNoProgramFolder: return "cannot find the program's folder: %1";
    case kCliModuleNotFound: return "the picture module %1 was found neither in %2 nor in %3";
    case kCliModuleCannotLoad: return "cannot load the picture module: %1";
    case kPictureNoSuchFile: return "no such file";
    case kPictureNotAFile: return "not a file";
    case kPictureEmptyFile: return "the file is empty";
    case kPictureUnknownFormat: return "not a picture in a format this program reads";
    case kPictureTooLarge: return "the picture is too large";
    // For when the size is known. The limits come in as arguments, so the text does not change
    // with them.
    case kPictureTooLargeSized: return "the picture is too large (%1 x %2 pixels; at most %3 a side and %4 MiB decoded)";
    case kPictureCannotDecode: return "cannot read the picture: %1";
    case kPictureDamaged: return "the picture is damaged or cut short: %1";
    case kPictureNoPixels: return "the picture has no pixels";
    case kPictureCannotWriteType: return "cannot write pictures of type '.%1'; use one of: %2";
    case kPictureTargetIsFolder: return "cannot write the picture: it is a folder";
    case kPictureTargetNotRegular: return "cannot write the picture: it is not a regular file; it was left as it was";
    case kPictureCannotWrite: return "%1";
    case kPictureNothingToWrite: return "no picture to write";
    case kBatchCannotReadFolder: return "cannot read the folder: %1";
    case kBatchCannotRead: return "cannot read: %1";
    case kBatchNotRegularFile: return "not a regular file";
    case kBatchLinkLeadsNowhere: return "the link leads to no file";
    case kBatchCannotMakeFolder: return "cannot make the folder: %1";
    // The parentheses take a short phrase, such as the exit status below: "stopped (exit status
    // 3)".
    case kBatchWorkerStopped: return "the process converting it stopped (%1)";
    case kBatchExitStatus: return "exit status %1";
    case kBatchProgress: return "%1/%2 files, %3 failed, %4 elapsed";
    // Goes after the progress line, and can be left out while there is no estimate: "3/10 files, 0
    // failed, 5 s elapsed, about 12 s left".
    case kBatchTimeLeft: return ", about %1 left";
    case kBatchSummary: return "%1 converted, %2 failed";
    case kBatchSummaryInterrupted: return "%1 converted, %2 failed, %3 not started (interrupted)";
    case kKeptCopyNotMade: return "cannot keep a copy of the input to keep its layout: %1; nothing written";
    case kKeptInputUnreadable: return "cannot read the file again to keep its layout: %1";
    case kKeptInputChanged: return "the file changed while it was converted, so its layout cannot be kept";
    case kKeptLayoutNotKept: return "cannot keep the layout";
    // This and the next two wrap a cause, such as kKeptInputChanged, and differ in what they say
    // has become of the output: nothing written, part of it on standard output, or part of it in
    // the named place.
    case kKeptNothingWritten: return "%1; nothing written";
    case kKeptStandardOutputIncomplete: return "%1; what reached standard output is incomplete";
    case kKeptOutputIncomplete: return "%1; what reached '%2' is incomplete";
    // %1 and %2 are each used twice. For V 0..1 the classic extent gives d = 3 - 1 = 2, so the
    // texture takes up only half of the sphere's height.
    case kCliHintClassicOnNormalizedV: return "V %1..%2 is in normalized units, but the default extent (classic, d = %3) is made for texel units: the texture lies on part of a larger sphere; --extent range (or auto) puts the poles at V %1 and %2";
    case kCliBatchHintOneFile: return "1 file had normalized V and was converted with the default classic extent, made for texel units; --extent range (or auto) fits the sphere to its V";
    case kCliBatchHintFiles: return "%1 files had normalized V and were converted with the default classic extent, made for texel units; --extent range (or auto) fits the sphere to their V";
    // Continues the hint above with the V range of the selection, which fitSphere keeps in
    // narrowerSelection.
    case kCliHintRangeSelected: return "; the converted attributes span only V %1..%2: if they make a whole sphere of their own, add --range selected to put the poles there";
    case kCliBatchHintRangeSelectedOne: return "; its converted attributes span only part of the file's V: if they make a whole sphere of their own, add --range selected";
    case kCliBatchHintRangeSelectedSome: return "; in %1 of them the converted attributes span only part of the file's V: where they make a whole sphere of their own, add --range selected";
    // The file is still written in these three cases, so they are notices and not errors. The
    // primitives named in the next two must agree with what carriesUV accepts.
    case kCliNothingToConvertNoAttribute: return "nothing to convert: the file has no attribute; written with every V as it was";
    case kCliNothingToConvertOneAttribute: return "nothing to convert: the attribute %1 has no U and V (no uvpoly or uvshade primitive); written with every V as it was";
    case kCliNothingToConvertAttributes: return "nothing to convert: the attributes %1 have no U and V (no uvpoly or uvshade primitive); written with every V as it was";
    case kCliEndsInsidePrimitive: return "%1; the file ends inside a primitive";
    case kBatchSummarySkipped: return "%1 converted, %2 skipped, %3 failed";
    case kBatchSummaryCopied: return "%1 converted, %2 copied, %3 failed";
    // Added to either of the two summaries above after an interruption; kBatchSummaryInterrupted
    // says it all in one text instead.
    case kBatchSummaryNotStarted: return ", %1 not started (interrupted)";
    case kBatchStoppedAtOnce: return "stopped at once (interrupted twice): the files under way were dropped, and no summary or report was written";
    // Makes clear that no totals follow, unlike after a single interruption, where the summary
    // counts the files not started.
    case kBatchSkippedMissingAttribute: return "no attribute named %1; skipped";
    case kBatchSkippedMissingAttributes: return "no attributes named %1; skipped";
    case kBatchCopiedMissingAttribute: return "no attribute named %1; copied unconverted";
    case kBatchCopiedMissingAttributes: return "no attributes named %1; copied unconverted";
    case kCliConvertedNoAttribute: return "converted 0 attributes";
    // Here %1 is the attribute's name, but in the plural below it is the number, with the names in
    // %2.
    case kCliConvertedOneAttribute: return "converted 1 attribute (%1)";
    case kCliConvertedAttributes: return "converted %1 attributes (%2)";
    case kCliOneVertex: return "1 vertex";
    case kCliVertices: return "%1 vertices";
    // Built from finished parts: %1 is one of the "converted" texts and %2 a vertex count, as in
    // "converted 1 attribute ('a'), 4 vertices, V 0..255, d 256". The units and the count outside
    // the poles are added behind it.
    case kCliSummary: return "%1, %2, V %3..%4, d %5";
    case kCliSummaryPoles: return "%1, %2, poles %3..%4, d %5";
    case kCliSummaryNormalizedUnits: return ", normalized units";
    case kCliSummaryTexelUnits: return ", texel units";
    case kCliSummaryNoUv: return ", no U and V";
    case kCliSummaryOneOutsidePoles: return ", 1 V outside the poles";
    case kCliSummaryOutsidePoles: return ", %1 V outside the poles";
    // Takes the summary so far as %1 and closes it.
    case kCliSummaryKeptLayout: return "%1, kept the layout";
    case kWindowConvertAgain: return "This shape has already been converted in this window. Converting it again bends V a second time, which is rarely what is wanted.\n\nConvert it again?";
    // %3 has room for one of the three descriptions below, which are phrases without a period for
    // that reason.
    case kWindowGoStatus: return "%1, %2, %3; saved to %4";
    case kWindowExtentClassic: return "classic extent, V %1..%2, d %3";
    case kWindowExtentRange: return "range extent, V %1..%2, d %3";
    case kWindowPoles: return "poles %1..%2, d %3";
    // Supplies the period itself, so the cause in %2 must come without one, as the kKept texts do.
    case kWindowKeptLayoutCause: return "\"%1\": %2.";
    case kCliSummaryPasses: return ", %1 passes";
    case kWindowFolderReportWritten: return "Report: %1";
    case kWindowFolderNotConverted: return "Cannot convert the folder: %1";
    case kWindowFolderFileLine: return "\"%1\": %2";
    // Not a text but the end of the enumeration, named so that the switch needs no default; a
    // compiler that checks switches over enums can then point out an id without a text. It gives
    // an empty view, which fillText turns into an empty string.
    case kCount: break;
  }
  // clang-format on
  return {};
}

}  // namespace vemu::app::detail
