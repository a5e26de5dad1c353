/*
 * Builds the form at fixed pixel positions and runs its buttons on the one shape held in
 * zarkSource(). Loading and saving both ask runDialog for a path, and the list then shows object
 * names or the reader's message. Standard exceptions thrown in those two handlers end in report(),
 * which uses the injected message sink if there is one and a message box otherwise.
 */
#include "zark_form.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <exception>

#include "core/messages.h"
#include "display_text.h"
#include "window_language.h"
#include "window_style.h"
#include "zark/zark_source.h"

namespace vemu::app {

TZARK::TZARK(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ZARK"));
  setWindowTitle(QStringLiteral("ZARK"));
  // Closing it hides it; the program goes on.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(designedFont());
  // Designed at 759, 521 with an outer size of 389 x 300: the client area
  // inside a sizeable frame of 4-pixel borders and a 19-pixel caption.
  move(759, 521);
  // Gives a client area of 381 x 273.
  resize(389 - 8, 300 - 8 - 19);

  // tr() gets a variable here, so the literals passed in are marked with QT_TR_NOOP for the
  // translation tools to find. The text is looked up once, in the language installed when the form
  // is made.
  auto button = [this](const char* name, const char* text, int top) {
    auto* b = new QPushButton(tr(text), this);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(240, top, 137, 33);
    return b;
  };
  FreeSufTest = button("FreeSufTest", QT_TR_NOOP("FreeSufTest"), 80);
  LoadTest = button("LoadTest", QT_TR_NOOP("LoadTest"), 152);
  SaveTest = button("SaveTest", QT_TR_NOOP("SaveTest"), 192);
  // LoadTestClick enables it once LoadShape has returned, whether with a shape or with null.
  SaveTest->setEnabled(false);
  EndButton = button("EndButton", QT_TR_NOOP("End"), 232);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setGeometry(8, 8, 217, 249);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Holds because AddRow gives every row the same size hint.
  ListBox1->setUniformItemSizes(true);

  // Each call places its second widget right after its first, so the chain must be built from
  // front to back; it differs from the order in which the widgets are created.
  setTabOrder(LoadTest, ListBox1);
  setTabOrder(ListBox1, EndButton);
  setTabOrder(EndButton, SaveTest);
  setTabOrder(SaveTest, FreeSufTest);

  connect(LoadTest, &QPushButton::clicked, this, &TZARK::LoadTestClick);
  connect(EndButton, &QPushButton::clicked, this, &TZARK::EndButtonClick);
  connect(SaveTest, &QPushButton::clicked, this, &TZARK::SaveTestClick);
  connect(FreeSufTest, &QPushButton::clicked, this, &TZARK::FreeSufTestClick);
}

std::optional<std::string> TZARK::runDialog(FileDialogRequest request) {
  request.nameFilter = tr("形状ファイル (*.suf)");
  request.proposedPath = dialogPath_;
  const std::optional<QString> chosen =
      runDialog_ ? runDialog_(request) : runFileDialog(this, request);
  // A cancelled dialog leaves dialogPath_ as it was, so the next one still starts from the last
  // real choice.
  if (!chosen) return std::nullopt;
  dialogPath_ = *chosen;
  // The library takes a byte string, so the name is put into the encoding Qt uses for file names.
  return QFile::encodeName(*chosen).toStdString();
}

void TZARK::report(const std::exception& error) {
  const QString text = messageToDisplay(errorText(error, windowLanguage()));
  if (showMessage_) {
    showMessage_(text);
  } else {
    showMessageBox(this, text);
  }
}

namespace {

// Rows 12 pixels high, as designed.
void AddRow(QListWidget& list, const QString& text) {
  auto* item = new QListWidgetItem(text);
  item->setSizeHint(QSize(0, 12));
  list.addItem(item);
}

// The message the reader left after refusing a file, in the windows'
// language; an empty one stays empty.
QString readerMessage(const ZarkSourceState& source) {
  if (windowLanguage() == Language::kJapanese || source.ZarkMessage.empty()) {
    return messageToDisplay(source.ZarkMessage);
  }
  // For other languages the text is built anew from the failure, so the reader's state is packed
  // as a rejected open, the form openFailureText takes.
  OpenResult refused;
  refused.status = OpenStatus::kRejected;
  refused.reason = source.ZarkMessage;
  refused.failure = openFailureOf(source);
  return messageToDisplay(openFailureText(refused, windowLanguage()));
}

}  // namespace

void TZARK::LoadTestClick() {
  try {
    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::kOpen;
    const std::optional<std::string> path = runDialog(std::move(request));
    // Leaving before FreeShape means a cancelled dialog keeps the loaded shape and its list.
    if (!path) return;
    ZarkSourceState& source = zarkSource();
    // The old shape is given up before the new file is read, so a refused file does not bring it
    // back.
    FreeShape(source.TestShape);
    source.TestShape = LoadShape(*path);
    SaveTest->setEnabled(true);
    ListBox1->clear();
    if (source.TestShape != nullptr) {
      // The objects form a linked list through Next, and the rows follow its order.
      for (const TZARK_Object* object = source.TestShape; object != nullptr;
           object = object->Next) {
        AddRow(*ListBox1, shiftJisToDisplay(object->Name));
      }
    } else {
      AddRow(*ListBox1, readerMessage(source));
    }
  } catch (const std::exception& error) {
    report(error);
  }
}

void TZARK::EndButtonClick() { close(); }

void TZARK::SaveTestClick() {
  try {
    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::kSave;
    request.defaultSuffix = QStringLiteral("suf");
    const std::optional<std::string> path = runDialog(std::move(request));
    if (!path) return;
    if (!SaveShape(*path, zarkSource().TestShape)) {
      // Only a failed save replaces the rows; after a successful one the object names stay listed.
      ListBox1->clear();
      AddRow(*ListBox1, readerMessage(zarkSource()));  // empty after a save
    }
  } catch (const std::exception& error) {
    report(error);
  }
}

void TZARK::FreeSufTestClick() {
  FreeShape(zarkSource().TestShape);
  // The rows name objects of the shape just released, so they go with it.
  ListBox1->clear();
}

}  // namespace vemu::app
