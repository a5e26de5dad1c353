/*
 * Runs modal Qt file dialogs and message boxes over a parent widget; each call blocks until the
 * user has answered.
 */
#include "file_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace vemu::app {

std::optional<QString> runFileDialog(QWidget* parent, const FileDialogRequest& request) {
  QFileDialog dialog(parent);
  const bool save = request.mode == FileDialogRequest::Mode::kSave;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving must accept a name that does not exist yet, which ExistingFile would refuse.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(request.nameFilter);
  dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.proposedPath.isEmpty()) dialog.selectFile(request.proposedPath);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  // An accepted dialog without a file counts as cancelled, which also keeps front() from an empty
  // list.
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

void showMessageBox(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, QStringLiteral("Vemu"), text);
}

bool askYesNoBox(QWidget* parent, const QString& text) {
  // Any answer but Yes, such as closing the box, gives false.
  return QMessageBox::question(parent, QStringLiteral("Vemu"), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace vemu::app
