#include "attribute_list.h"

#include <QByteArray>
#include <QItemSelection>
#include <QListWidget>
#include <algorithm>

#include "display_text.h"

namespace vemu::app {

// Marks a change of the list made by the program, so that no
// AttributeListClick follows it.
class AttributeListRows::ProgramChange {
 public:
  explicit ProgramChange(AttributeListRows& rows) : rows_(rows) { ++rows_.programChanges_; }
  ProgramChange(const ProgramChange&) = delete;
  ProgramChange& operator=(const ProgramChange&) = delete;
  ~ProgramChange() { --rows_.programChanges_; }

 private:
  AttributeListRows& rows_;
};

void AttributeListRows::clearRows() {
  ProgramChange change(*this);
  list_.clear();
  selected_.clear();
  widgetBehind_ = false;
}

void AttributeListRows::addRow(const std::string& name) {
  ProgramChange change(*this);
  auto* item = new QListWidgetItem(shiftJisToDisplay(name));
  item->setData(Qt::UserRole,
                QByteArray::fromStdString(name));  // the name's bytes, as in the model
  list_.addItem(item);
  selected_.push_back(0);
}

void AttributeListRows::setRowSelected(std::size_t row, bool selected) {
  selected_.at(row) = selected ? 1 : 0;
  widgetBehind_ = true;
}

void AttributeListRows::showSelection() {
  if (!widgetBehind_) return;
  widgetBehind_ = false;
  // One range per run of selected rows, set in a single step.
  QItemSelection selection;
  const QAbstractItemModel* model = list_.model();
  const int rows = static_cast<int>(selected_.size());
  for (int first = 0; first < rows;) {
    if (selected_[static_cast<std::size_t>(first)] == 0) {
      ++first;
      continue;
    }
    int last = first;
    while (last + 1 < rows && selected_[static_cast<std::size_t>(last) + 1] != 0) ++last;
    selection.select(model->index(first, 0), model->index(last, 0));
    first = last + 1;
  }
  ProgramChange change(*this);
  list_.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void AttributeListRows::takeUserSelection() {
  std::fill(selected_.begin(), selected_.end(), 0);
  for (const QItemSelectionRange& range : list_.selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      if (row >= 0 && static_cast<std::size_t>(row) < selected_.size()) {
        selected_[static_cast<std::size_t>(row)] = 1;
      }
    }
  }
  widgetBehind_ = false;
}

}  // namespace vemu::app
