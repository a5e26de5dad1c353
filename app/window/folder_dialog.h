#pragma once

// The dialog of "Convert a folder…": the folder to read, the folder to write
// into and, when wanted, the report's file and its format.

#include <QDialog>
#include <QString>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;

namespace vemu::app {

// What the user chose. The report's format is CSV or JSON Lines: its
// extension chooses it as the name is typed, and the choice beside it may
// change it after.
struct FolderChoice {
  QString input;
  QString output;
  QString report;  // empty: no report
  bool reportAsJsonLines = false;
};

class FolderDialog final : public QDialog {
  Q_OBJECT

 public:
  // `input` prefills the folder to read (a folder dropped on the window).
  explicit FolderDialog(QWidget* parent, const QString& input = {});

  FolderChoice choice() const;

 private:
  void browseFolder(QLineEdit* field);
  void browseReport();
  void followReportExtension(const QString& path);
  void updateOk();

  QLineEdit* input_ = nullptr;
  QLineEdit* output_ = nullptr;
  QLineEdit* report_ = nullptr;
  QComboBox* format_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace vemu::app
