#pragma once

// Turning bytes of the model and of messages into text for the screen. The
// bytes themselves are never changed: only what is shown.

#include <QString>
#include <string>

namespace vemu::app {

// An attribute or object name as shape files store it, in Shift-JIS
// (code page 932, with its vendor extensions). A byte that is not part of a valid character is
// shown as "\xNN", so a name in another encoding still reads as something.
QString shiftJisToDisplay(const std::string& bytes);

// A message of the command logic: UTF-8, perhaps with a path or a token from
// a file in it; invalid sequences show as U+FFFD.
QString messageToDisplay(const std::string& utf8);

}  // namespace vemu::app
