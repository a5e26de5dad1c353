#pragma once

// The messages about a file that the window and vemu-cli show, in either
// language, made from what an open, a save or an error says as data and the
// texts of core/texts.h. The Japanese texts are the designed ones, byte for
// byte; the English ones say the same in plain words. Every text is UTF-8;
// paths are inserted as their bytes are, and a word quoted from a file is
// decoded from Shift-JIS first.

#include <exception>
#include <string>
#include <string_view>

#include "core/conversion.h"
#include "core/language.h"
#include "core/open_result.h"
#include "core/picture_problem.h"
#include "core/sphere_fit.h"
#include "zark/errors.h"
#include "zark/kept_layout.h"
#include "zark/shape_save.h"

namespace vemu::app {

// A file's name as every message shows it, on the screen, in a message box or
// on a terminal: each control byte (0x00 to 0x1F and 0x7F), which a terminal
// would act on, becomes an escape: \a \b \t \n \v \f \r \e for BEL, BS, TAB,
// LF, VT, FF, CR and ESC, and \xHH (two upper-case hex digits) for the others.
// Every other byte is kept, a backslash too, so a name without control bytes
// reads as it always has, and escaping twice changes nothing. Reports that
// list names for programs (CSV, JSON lines) keep them exact instead.
[[nodiscard]] std::string nameForMessage(std::string_view name);

// The Japanese text for an error that the reader passed on: its own message,
// the word that is no number decoded from Shift-JIS. An error about the
// file's content (a word that is no number, a number beyond the double range)
// names the line it arose on: "<n>行目: <message>"; others, such as
// input/output errors, are their message alone.
[[nodiscard]] std::string loadErrorText(const ZarkError& error);

// Why a file could not be opened, in `language`: the reader's message with
// its line (unknown format, grammar, exhausted memory), a word that is no
// number with its line, an overflow with its line, an input/output error
// with its code (and the system's text for a code outside the table), or
// that the file holds no object. For kJapanese, exactly result.reason, or
// noObjectMessage() for kNoObject. Empty for kOpened.
[[nodiscard]] std::string openFailureText(const OpenResult& result, Language language);

// The window's whole message for a failed open of `path`: the file, then
// openFailureText. Japanese: "「path」を開けませんでした。\n<reason>".
[[nodiscard]] std::string loadFailedMessage(const std::string& path, const OpenResult& result,
                                            Language language);

// The window's message for a failed save of `path` (the path and
// `why.folder` inserted as their bytes are). The first line says that
// nothing was saved or converted; the second gives the cause; a third says
// that the existing file is untouched, only when there was one.
[[nodiscard]] std::string saveFailedMessage(const std::string& path, const SaveFailure& why,
                                            Language language);

// A failed save for vemu-cli, on one line, e.g. "cannot write the file: the
// disk is full; the existing file was left as it was". It does not name the
// file: the tool puts "<output>: " in front of it.
[[nodiscard]] std::string saveFailureTextForCli(const SaveFailure& why, Language language);

// Where the text of a kept-layout save was going, which decides what a
// failure to copy the input says of it.
enum class KeptOutput {
  kFile,            // a file replaced whole, or a batch's: nothing was written
  kStandardOutput,  // standard output may hold part of the text
  kStream,          // a device or a pipe may hold part of the text
};

// A stream input (standard input, a pipe) whose bytes could not be kept
// for the second reading, `errnoValue` saying why; one line in `language`,
// without the file's name (it is about the input).
[[nodiscard]] std::string keptStreamFailureText(int errnoValue, Language language);

// Why the text of the input could not be copied (result.problem), on one
// line in `language`, without the file's name: e.g. "the file changed while
// it was converted, so its layout cannot be kept".
[[nodiscard]] std::string keptLayoutCauseText(const KeptLayoutResult& result, Language language);

// keptLayoutCauseText followed by what became of `output`, where the text
// was going: vemu-cli's line, which it puts after "<input>: ".
[[nodiscard]] std::string keptLayoutFailureText(const KeptLayoutResult& result, Language language,
                                                KeptOutput where, const std::string& output);

// The window's message for a kept-layout Go whose input `input` could not
// be copied into `output`: that nothing was saved or converted (as
// saveFailedMessage's first line), then the input and the cause.
[[nodiscard]] std::string keptLayoutFailedMessage(const std::string& input,
                                                  const std::string& output,
                                                  const KeptLayoutResult& result,
                                                  Language language);

// The text for an error that ended a command outside the open: a library
// error rendered from its data, exhausted memory, or any other error's
// what(). For kJapanese, what() unchanged (as the window has always shown
// it); for kEnglish, the library's errors in English with their line where
// they have one.
[[nodiscard]] std::string errorText(const std::exception& error, Language language);

// The text of a library error in `language`, as loadErrorText gives it for
// kJapanese: "<n>行目: <message>" when it names a line, the word that is no
// number decoded from Shift-JIS.
[[nodiscard]] std::string zarkErrorText(const ZarkError& error, Language language);

// Why the picture module could not read or write a picture, on one line,
// without the picture's path, e.g. "no such file"; the words of Qt or a
// decoder that the problem carries are quoted as they are.
[[nodiscard]] std::string pictureProblemText(const pictures::PictureProblem& problem,
                                             Language language);

// The window's status line after Go saved `path`: what was converted (the
// attributes, their names decoded from Shift-JIS, and the vertices) onto
// which sphere (the extent used, or the poles), and where it went, e.g.
// "converted 1 attribute ('skin'), 3 vertices, classic extent, V -2..0.5,
// d 3.5; saved to /tmp/out.suf". Numbers take `decimalSeparator`, as the
// range fields do; the path is inserted as its bytes are.
[[nodiscard]] std::string goStatusText(const ConversionSummary& summary, const SphereFit& fit,
                                       const std::string& path, Language language,
                                       char decimalSeparator);

}  // namespace vemu::app
