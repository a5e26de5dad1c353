#pragma once

// The file dialogs of both windows, behind a replaceable runner: a modal
// dialog would block a test, so tests put a function with scripted answers
// in its place.

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace vemu::app {

struct FileDialogRequest {
  enum class Mode { kOpen, kSave };
  Mode mode = Mode::kOpen;
  QString nameFilter;     // one entry, "description (*.ext)"
  QString defaultSuffix;  // added to a name typed without suffix
  QString proposedPath;   // where the dialog starts; empty: the working folder
};

// Runs one dialog; returns the chosen path, or nothing when cancelled.
using FileDialogRunner = std::function<std::optional<QString>(const FileDialogRequest&)>;

// Tells the user something went wrong; returns once it was read.
using MessageSink = std::function<void(const QString&)>;

// Asks a yes/no question; true for Yes.
using QuestionRunner = std::function<bool(const QString&)>;

// The real dialog, modal over `parent`. An open dialog accepts only an
// existing file; a save dialog asks before replacing one.
std::optional<QString> runFileDialog(QWidget* parent, const FileDialogRequest& request);

// A modal warning box over `parent` with `text`.
void showMessageBox(QWidget* parent, const QString& text);

// A modal question box over `parent` with Yes and No, No the default (Enter
// and Escape both answer No); true for Yes.
bool askYesNoBox(QWidget* parent, const QString& text);

}  // namespace vemu::app
