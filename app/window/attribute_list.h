#pragma once

// The main window's attribute list as the commands see it.

#include <cstddef>
#include <string>
#include <vector>

#include "core/attribute_selection.h"

class QListWidget;

namespace vemu::app {

// The list widget as MainView's AttributeRows; rows show the names decoded
// from Shift-JIS. The selection the commands work with is kept here and
// handed to the widget in one step once a command is over: Qt's selection
// model spends time in the square of its ranges on every single row
// selected, which froze the window for many seconds on a file with a few
// thousand attributes. Changes made through this interface raise no
// AttributeListClick.
class AttributeListRows final : public AttributeRows {
 public:
  // `list` must outlive the rows.
  explicit AttributeListRows(QListWidget& list) : list_(list) {}

  void clearRows() override;
  void addRow(const std::string& name) override;
  std::size_t rowCount() const override { return selected_.size(); }
  void setRowSelected(std::size_t row, bool selected) override;
  bool isRowSelected(std::size_t row) const override { return selected_[row] != 0; }

  // Shows the selection in the widget, if it changed since last shown.
  void showSelection();
  // Takes over the selection the user made in the widget.
  void takeUserSelection();

  // True while the program itself changes the widget.
  bool isProgramChange() const noexcept { return programChanges_ > 0; }

 private:
  class ProgramChange;
  QListWidget& list_;
  std::vector<char> selected_;  // one per row
  bool widgetBehind_ = false;
  int programChanges_ = 0;
};

}  // namespace vemu::app
