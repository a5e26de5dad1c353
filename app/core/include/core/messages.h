#pragma once

// The one rendering of every failure text that the window and vemu-cli show,
// in either language. The Japanese texts are the designed ones, byte for
// byte; the English ones say the same in plain words. Every text is UTF-8;
// paths are inserted as their bytes are, and a word quoted from a file is
// decoded from Shift-JIS first.

#include <exception>
#include <string>

#include "core/conversion.h"
#include "core/language.h"
#include "zark/shape_save.h"

namespace vemu::app {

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

// The window's message for a failed save of `path`, several lines as
// saveFailureTextJa (which kJapanese returns unchanged).
[[nodiscard]] std::string saveFailedMessage(const std::string& path, const SaveFailure& why,
                                            Language language);

// A failed save for vemu-cli: one line without the path (the tool puts
// "<output>: " in front). kEnglish returns saveFailureTextEn unchanged.
[[nodiscard]] std::string saveFailureTextForCli(const SaveFailure& why, Language language);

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

}  // namespace vemu::app
