/*
 * Applies the designed look through Qt: font substitutions registered by family name, a font that
 * asks for one of those names, and a palette set on a single widget.
 */
#include "window_style.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace vemu::app {

void installFontSubstitutes() {
  // Each face is entered under both its full-width and its ASCII name, because substitutes are
  // looked up by family name.
  QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
  QFont::insertSubstitution(QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"));
  QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
  QFont::insertSubstitution(QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"));
}

QFont designedFont() {
  QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
  font.setPixelSize(12);
  return font;
}

void paintBlackAndLime(QWidget& widget) {
  // Starting from the widget's own palette keeps the roles not set below.
  QPalette palette = widget.palette();
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qt::black);
    palette.setColor(group, QPalette::Text, QColor(0, 255, 0));
    palette.setColor(group, QPalette::Highlight, QColor(0, 100, 0));
    palette.setColor(group, QPalette::HighlightedText, QColor(0, 255, 0));
  }
  widget.setPalette(palette);
}

}  // namespace vemu::app
