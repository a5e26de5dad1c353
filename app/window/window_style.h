#pragma once

// The windows' designed look beyond their layout: the font and the black
// fields with lime text.

#include <QFont>

class QWidget;

namespace vemu::app {

// Maps the designed font's names to a metric-compatible installed face:
// fontconfig knows no alias for these names. Call once, before any window is
// made.
void installFontSubstitutes();

// The windows' designed font, 12 pixels high.
QFont designedFont();

// Black with lime text, selected rows on dark green so that the selection
// stays visible without the style's blue; in every colour group.
void paintBlackAndLime(QWidget& widget);

}  // namespace vemu::app
