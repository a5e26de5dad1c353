#include "folder_conversion.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "batch/progress.h"
#include "convert_file.h"
#include "core/texts.h"
#include "display_text.h"
#include "vemu_mainform.h"

namespace vemu::app {

namespace {

// The lines of failures (and other words about files) the summary lists;
// the report has them all.
constexpr std::size_t kListedLines = 20;

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The progress box: Cancel, Escape and the close button all ask the run to
// stop; the box stays until the files under way are finished.
class ProgressBox final : public QDialog {
 public:
  ProgressBox(QWidget* parent, std::function<void()> cancel)
      : QDialog(parent), cancel_(std::move(cancel)) {}
  void reject() override { cancel_(); }

 private:
  std::function<void()> cancel_;
};

}  // namespace

// What the run's thread hands to the window's: the engine's words about
// files, its counts, and a refusal of the plan.
struct FolderConversion::RunState {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> lines;
  std::optional<cli::BatchCounts> counts;
  std::string refusal;
  bool reportFailed = false;
  // Set before the run starts.
  std::string reportPath;
  Language language = Language::kJapanese;
};

std::optional<QString> droppedFolder(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return std::nullopt;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) return url.toLocalFile();
  }
  return std::nullopt;
}

FolderConversion::FolderConversion(TVemu_mainform& window) : QObject(&window), window_(window) {
  setObjectName(QStringLiteral("FolderConversion"));
}

FolderConversion::~FolderConversion() {
  if (thread_.joinable()) {
    stop_->request();
    thread_.join();
  }
}

QDialog* FolderConversion::progressBox() const { return progressBox_; }

void FolderConversion::addMenuEntry(QMenu& menu) {
  menu.addSeparator();
  QAction* action = menu.addAction(tr("フォルダを変換..."));
  action->setObjectName(QStringLiteral("ConvertFolder"));
  action->setEnabled(!isRunning());
  connect(action, &QAction::triggered, this, [this] { ask(); });
}

void FolderConversion::ask(const QString& input) {
  if (isRunning() || dialog_) return;
  dialog_ = new FolderDialog(&window_, input);
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  dialog_->setWindowModality(Qt::WindowModal);
  connect(dialog_, &QDialog::accepted, this, [this] { start(dialog_->choice()); });
  dialog_->open();
}

// The workers are processes forked from this program, whose other threads
// (Qt's among them) may hold a lock at that moment. The C library's own
// allocator and streams are made whole in the child by fork itself; the
// address sanitizer's allocator is not, and a worker of a sanitizer build
// can hang in its first allocation. Such builds convert the files one at a
// time in this process instead, through the same engine.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kWorkerProcesses = false;
#else
constexpr bool kWorkerProcesses = true;
#endif

void FolderConversion::start(const FolderChoice& choice) {
  if (isRunning()) return;
  MainCommands* commands = window_.commands();
  if (commands == nullptr) return;
  const Language language = commands->language();

  // What `vemu-cli convert INPUT --out-dir OUTPUT [--report REPORT]` asks,
  // with the sphere and the layout as Go would convert.
  cli::ConvertBatchRequest request;
  request.inputs = {localPath(choice.input)};
  request.outDir = localPath(choice.output);
  request.jobs = kWorkerProcesses ? (jobs_ > 0 ? jobs_ : cli::availableProcessors()) : 1;
  if (!choice.report.isEmpty()) {
    request.reportPath = localPath(choice.report);
    request.reportFormat =
        choice.reportAsJsonLines ? cli::ReportFormat::kJsonLines : cli::ReportFormat::kCsv;
  }
  request.reportColumns = cli::shapeReportColumns();
  request.language = language;
  cli::FileConversion conversion;
  conversion.countShapes = true;
  conversion.sphere = commands->sphereOptions();
  // Chosen, the extent says no more about normalised V, as --extent does.
  if (conversion.sphere.extent != SphereOptions{}.extent) {
    conversion.extent = conversion.sphere.extent;
  }
  conversion.keepLayout = commands->keepLayout();
  conversion.language = language;

  // A folder to write into that is not there yet is made, as a folder
  // chooser would make it.
  if (!choice.output.isEmpty() && !QFileInfo::exists(choice.output)) {
    (void)QDir().mkpath(choice.output);
  }

  state_ = std::make_shared<RunState>();
  state_->reportPath = request.reportPath;
  state_->language = language;
  stop_ = std::make_shared<cli::BatchStop>();
  cli::BatchControl& control = request.control;
  control.catchSignals = false;  // the window's process keeps its own signals
  control.stop = stop_;
  control.beforeFile = beforeFile_;
  // These run on the run's thread; the window hears of them through its
  // event loop.
  control.onProgress = [this](const cli::BatchProgress& progress) {
    QMetaObject::invokeMethod(
        this, [this, progress] { showProgress(progress); }, Qt::QueuedConnection);
  };
  const std::shared_ptr<RunState> state = state_;
  control.onMessage = [state](const std::string& subject, const std::string& message) {
    const std::lock_guard lock(state->mutex);
    // After the counts only the report's failure is said.
    if (state->counts) state->reportFailed = true;
    state->lines.emplace_back(subject, message);
  };
  control.onFinished = [state](const cli::BatchCounts& counts) {
    const std::lock_guard lock(state->mutex);
    state->counts = counts;
  };
  control.onRefused = [state](const std::string& why) {
    const std::lock_guard lock(state->mutex);
    state->refusal = why;
  };

  auto* box = new ProgressBox(&window_, [this] { cancel(); });
  progressBox_ = box;
  box->setObjectName(QStringLiteral("FolderProgress"));
  box->setWindowTitle(tr("フォルダを変換"));
  box->setWindowModality(Qt::WindowModal);
  progressLabel_ = new QLabel(box);
  progressLabel_->setObjectName(QStringLiteral("FolderProgressText"));
  progressLabel_->setMinimumWidth(360);
  progressBar_ = new QProgressBar(box);
  progressBar_->setRange(0, 0);
  cancelButton_ = new QPushButton(tr("キャンセル"), box);
  cancelButton_->setObjectName(QStringLiteral("FolderCancel"));
  connect(cancelButton_, &QPushButton::clicked, this, &FolderConversion::cancel);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(new QLabel(choice.input, box));
  layout->addWidget(progressLabel_);
  layout->addWidget(progressBar_);
  layout->addWidget(cancelButton_, 0, Qt::AlignRight);
  showProgress({});
  box->show();

  thread_ = std::thread([this, request = std::move(request), conversion = std::move(conversion)] {
    std::ostringstream err;  // the window says it all from the run's callbacks
    const int code = cli::convertFiles(request, conversion, err);
    QMetaObject::invokeMethod(
        this, [this, code] { end(code); }, Qt::QueuedConnection);
  });
}

void FolderConversion::cancel() {
  if (!isRunning()) return;
  stop_->request();
  if (cancelButton_ != nullptr) cancelButton_->setEnabled(false);
  if (progressLabel_ != nullptr) {
    progressLabel_->setText(tr("止めています。変換中のファイルは最後まで書きます..."));
  }
}

void FolderConversion::showProgress(const cli::BatchProgress& progress) {
  if (!progressBox_ || stop_->requested()) return;
  const Language language = state_->language;
  std::string line =
      text(TextId::kBatchProgress, language,
           {std::to_string(progress.done), std::to_string(progress.total),
            std::to_string(progress.failed), cli::detail::clockText(progress.elapsedSeconds)});
  if (progress.secondsLeft) {
    line += text(TextId::kBatchTimeLeft, language, {cli::detail::clockText(*progress.secondsLeft)});
  }
  progressLabel_->setText(messageToDisplay(line));
  if (progress.total > 0) {
    progressBar_->setRange(0, static_cast<int>(progress.total));
    progressBar_->setValue(static_cast<int>(progress.done));
  }
}

void FolderConversion::end(int exitCode) {
  thread_.join();
  delete progressBox_;
  const Language language = state_->language;
  std::string summary;
  {
    const std::lock_guard lock(state_->mutex);
    if (!state_->refusal.empty()) {
      summary = text(TextId::kWindowFolderNotConverted, language, {state_->refusal});
    } else {
      summary = state_->counts ? cli::batchSummaryText(*state_->counts, language) : std::string();
      std::size_t listed = 0;
      for (const auto& [subject, message] : state_->lines) {
        if (++listed > kListedLines) {
          summary += "\n...";
          break;
        }
        summary += '\n';
        summary += subject.empty()
                       ? message
                       : text(TextId::kWindowFolderFileLine, language, {subject, message});
      }
      if (!state_->reportPath.empty() && state_->counts && !state_->reportFailed) {
        summary += '\n';
        summary += text(TextId::kWindowFolderReportWritten, language, {state_->reportPath});
      }
    }
  }
  window_.showMessage(summary);
  emit finished(exitCode);
}

}  // namespace vemu::app
