#pragma once

// Names and tokens in shape files are Shift-JIS bytes; everything shown to
// the user is UTF-8. This is the one conversion between them.

#include <string>
#include <string_view>

namespace vemu::app {

// `bytes` read as Shift-JIS (code page 932, with its vendor extensions such
// as circled digits) and written as UTF-8 for display. When every byte
// belongs to a valid character the text is decoded as it stands; otherwise
// each valid character is kept, printable ASCII as it is, and every other
// byte shows as "\xNN", so a name in another encoding still reads as
// something and never puts invalid UTF-8 on a screen or a terminal.
std::string shiftJisToUtf8(std::string_view bytes);

}  // namespace vemu::app
