/*
 * Copies attribute rows and their selection into a Qt list widget, and reads the widget's
 * selection back as one flag per row. Rebuilding the rows ends by setting their selection; both
 * steps hold a guard that raises a shared counter, by which isProgramChange() tells them from the
 * user's clicks. Rows are matched by position, so the widget must already hold the same rows when
 * only the selection is shown.
 */
#include "attribute_list.h"

#include <QByteArray>
#include <QItemSelection>
#include <QListWidget>
#include <cstddef>

#include "display_text.h"

namespace vemu::app {

// Marks a change of the list made by the program, so that no
// AttributeListClick follows it.
class AttributeListMirror::ProgramChange {
 public:
  // A counter rather than a flag lets guards nest: when an inner one ends, the outer one still
  // marks the change.
  explicit ProgramChange(AttributeListMirror& mirror) : mirror_(mirror) {
    ++mirror_.programChanges_;
  }
  ProgramChange(const ProgramChange&) = delete;
  ProgramChange& operator=(const ProgramChange&) = delete;
  ~ProgramChange() { --mirror_.programChanges_; }

 private:
  AttributeListMirror& mirror_;
};

void AttributeListMirror::showRows(const AttributeRows& rows) {
  {
    const ProgramChange change(*this);
    list_.clear();
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
      const std::string& name = rows.rowName(r);
      auto* item = new QListWidgetItem(shiftJisToDisplay(name));
      item->setData(Qt::UserRole,
                    QByteArray::fromStdString(name));  // the name's bytes, as in the model
      list_.addItem(item);
    }
  }
  showSelection(rows);
}

void AttributeListMirror::showSelection(const AttributeRows& rows) {
  // One range per run of selected rows, set in a single step.
  QItemSelection selection;
  const QAbstractItemModel* model = list_.model();
  const std::size_t count = rows.rowCount();
  for (std::size_t first = 0; first < count;) {
    if (!rows.isRowSelected(first)) {
      ++first;
      continue;
    }
    // Extends the run to its last selected row: with rows 1, 2, 3 and 5 selected, the ranges are 1
    // to 3 and 5 to 5.
    std::size_t last = first;
    while (last + 1 < count && rows.isRowSelected(last + 1)) ++last;
    selection.select(model->index(static_cast<int>(first), 0),
                     model->index(static_cast<int>(last), 0));
    first = last + 1;
  }
  const ProgramChange change(*this);
  // Replaces the former selection, so an empty one deselects every row.
  list_.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

std::vector<bool> AttributeListMirror::userSelection() const {
  std::vector<bool> selected(static_cast<std::size_t>(list_.count()), false);
  for (const QItemSelectionRange& range : list_.selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      if (row >= 0 && static_cast<std::size_t>(row) < selected.size()) {
        selected[static_cast<std::size_t>(row)] = true;
      }
    }
  }
  return selected;
}

}  // namespace vemu::app
