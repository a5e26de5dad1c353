/*
 * Builds and runs a modal form that gathers an input folder, an output folder and an optional
 * report file with its format. The constructor lays out the fields and connects them; after that,
 * typed text and browsed paths take the same route, since a browse result is written into its line
 * edit and the edit's textChanged signal does the rest. Changes to the two folders decide whether
 * OK can be pressed, and changes to the report name may move the format choice. Once the dialog is
 * accepted, the caller reads the result through choice().
 */
#include "folder_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>

namespace vemu::app {

namespace {

// The format choice's rows, in this order.
constexpr int kCsvRow = 0;
// Rows are inserted in ascending order, because Qt appends an item whose index lies past the end.
// choice() and followReportExtension() compare against these same numbers.
constexpr int kJsonLinesRow = 1;

}  // namespace

FolderDialog::FolderDialog(QWidget* parent, const QString& input) : QDialog(parent) {
  setObjectName(QStringLiteral("FolderDialog"));
  setWindowTitle(tr("フォルダを変換"));
  input_ = new QLineEdit(input, this);
  input_->setObjectName(QStringLiteral("FolderInput"));
  output_ = new QLineEdit(this);
  output_->setObjectName(QStringLiteral("FolderOutput"));
  report_ = new QLineEdit(this);
  report_->setObjectName(QStringLiteral("FolderReport"));
  report_->setPlaceholderText(tr("なし"));
  format_ = new QComboBox(this);
  format_->setObjectName(QStringLiteral("FolderReportFormat"));
  format_->insertItem(kCsvRow, tr("CSV (.csv)"));
  format_->insertItem(kJsonLinesRow, tr("JSON Lines (.jsonl)"));

  // Puts a field and its browse button in one row, where the stretch of 1 gives the field all the
  // spare width. The name given to the button is looked up again for the tab order below.
  const auto withBrowse = [this](QLineEdit* field, const QString& name, auto browse) {
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    auto* button = new QPushButton(tr("参照..."), this);
    button->setObjectName(name);
    // Return in a field converts; only a click or Space browses.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, browse);
    row->addWidget(button);
    return row;
  };
  auto* form = new QFormLayout;
  form->addRow(tr("変換するフォルダ:"),
               withBrowse(input_, QStringLiteral("BrowseInput"), [this] { browseFolder(input_); }));
  form->addRow(tr("書き込むフォルダ:"), withBrowse(output_, QStringLiteral("BrowseOutput"),
                                                   [this] { browseFolder(output_); }));
  form->addRow(tr("報告ファイル (任意):"),
               withBrowse(report_, QStringLiteral("BrowseReport"), [this] { browseReport(); }));
  form->addRow(tr("報告の形式:"), format_);
  auto* note = new QLabel(
      tr("球の範囲とレイアウトの保持は Go の右クリックメニューの選択に従います。"), this);
  note->setWordWrap(true);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Only the caption changes: the button keeps its standard role, so it still leads to accepted().
  buttons_->button(QDialogButtonBox::Ok)->setText(tr("変換"));
  buttons_->button(QDialogButtonBox::Cancel)->setText(tr("キャンセル"));
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(buttons_);

  // Each field, then its browse button, in the order they are read.
  QWidget* previous = input_;
  // The browse buttons were never stored, so they are found by object name; these strings must
  // match those passed to withBrowse.
  for (QWidget* next : std::initializer_list<QWidget*>{
           findChild<QPushButton*>(QStringLiteral("BrowseInput")), output_,
           findChild<QPushButton*>(QStringLiteral("BrowseOutput")), report_,
           findChild<QPushButton*>(QStringLiteral("BrowseReport")), format_}) {
    setTabOrder(previous, next);
    previous = next;
  }

  connect(input_, &QLineEdit::textChanged, this, &FolderDialog::updateOk);
  connect(output_, &QLineEdit::textChanged, this, &FolderDialog::updateOk);
  connect(report_, &QLineEdit::textChanged, this, &FolderDialog::followReportExtension);
  // The prefilled input was set before the signals were connected, so the OK button's first state
  // has to be worked out here.
  updateOk();
  resize(560, sizeHint().height());
}

FolderChoice FolderDialog::choice() const {
  // The order follows the fields of FolderChoice, and the texts are passed on exactly as typed.
  return {input_->text(), output_->text(), report_->text(),
          format_->currentIndex() == kJsonLinesRow};
}

void FolderDialog::browseFolder(QLineEdit* field) {
  const QString chosen = QFileDialog::getExistingDirectory(this, QString(), field->text());
  // An empty result means the user cancelled, and the field then keeps its text.
  if (!chosen.isEmpty()) field->setText(chosen);
}

void FolderDialog::browseReport() {
  const QString chosen =
      QFileDialog::getSaveFileName(this, QString(), report_->text(), tr("報告 (*.csv *.jsonl)"));
  // setText emits textChanged, so a browsed name picks the format just as a typed one does.
  if (!chosen.isEmpty()) report_->setText(chosen);
}

// Runs at each change of the name: "out.json" leaves the format alone, and the final "l" of
// "out.jsonl" switches it to JSON Lines. Other endings keep the current choice, so one made by
// hand lasts until the name changes to a known ending.
void FolderDialog::followReportExtension(const QString& path) {
  if (path.endsWith(QStringLiteral(".jsonl"), Qt::CaseInsensitive)) {
    format_->setCurrentIndex(kJsonLinesRow);
  } else if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
    format_->setCurrentIndex(kCsvRow);
  }
}

// Both folders must be non-empty; the report is optional and plays no part. Whether the folders
// exist is not looked at here.
void FolderDialog::updateOk() {
  buttons_->button(QDialogButtonBox::Ok)
      ->setEnabled(!input_->text().isEmpty() && !output_->text().isEmpty());
}

}  // namespace vemu::app
