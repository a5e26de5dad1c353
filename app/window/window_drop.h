#pragma once

// What a drop onto the main window brings: a shape file to open, or else a
// folder to convert whole.

#include <QString>
#include <optional>

class QMimeData;

namespace vemu::app {

struct DroppedPath {
  enum class Kind { kShapeFile, kFolder };
  Kind kind;
  QString path;
};

// The first local .suf file among the dropped URLs; failing that, the first
// local folder; nothing when the drop brings neither.
std::optional<DroppedPath> droppedPath(const QMimeData* mime);

}  // namespace vemu::app
