/*
 * Sorts a drop by running the shape file search before the folder search, so a .suf file wins even
 * when a folder stands ahead of it.
 */
#include "window_drop.h"

#include <QMimeData>
#include <QUrl>
#include <utility>

#include "folder_conversion.h"

namespace vemu::app {

namespace {

// The local .suf file among dropped URLs, if any.
std::optional<QString> droppedShapeFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return std::nullopt;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    // Only the path's ending is tested, without looking at the disk: "A.SUF" matches, and later
    // URLs are then ignored.
    if (path.endsWith(QStringLiteral(".suf"), Qt::CaseInsensitive)) return path;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DroppedPath> droppedPath(const QMimeData* mime) {
  if (std::optional<QString> file = droppedShapeFile(mime)) {
    return DroppedPath{DroppedPath::Kind::kShapeFile, std::move(*file)};
  }
  if (std::optional<QString> folder = droppedFolder(mime)) {
    return DroppedPath{DroppedPath::Kind::kFolder, std::move(*folder)};
  }
  return std::nullopt;
}

}  // namespace vemu::app
