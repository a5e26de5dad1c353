#pragma once

// The main window's attribute list: the list widget showing the commands'
// rows (MainState::Rows) and handing back the selection the user makes.

#include <vector>

#include "core/attribute_selection.h"

class QListWidget;

namespace vemu::app {

// Shows rows in the list widget, their names decoded from Shift-JIS. A
// selection is handed to the widget in one step, one range per run of
// selected rows: Qt's selection model spends time in the square of its
// ranges on every single row selected, which froze the window for many
// seconds on a file with a few thousand attributes. What is shown here
// raises no AttributeListClick.
class AttributeListMirror {
 public:
  // `list` must outlive the mirror.
  explicit AttributeListMirror(QListWidget& list) : list_(list) {}

  // Shows every row anew: its name and whether it is selected.
  void showRows(const AttributeRows& rows);
  // Shows which rows are selected.
  void showSelection(const AttributeRows& rows);
  // Whether each row of the widget is selected now, one entry per row.
  std::vector<bool> userSelection() const;

  // True while the program itself changes the widget.
  bool isProgramChange() const noexcept { return programChanges_ > 0; }

 private:
  class ProgramChange;
  QListWidget& list_;
  int programChanges_ = 0;
};

}  // namespace vemu::app
