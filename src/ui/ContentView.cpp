/*
 * Builds the window's content and connects the VideoProcessor, which holds the project and the
 * render state, with the settings form, the status header, the log and the review panel. What the
 * user does goes to the processor or the settings binding; their signals come back through
 * stateChanged, projectChanged and settingsChanged, which bring the widgets up to date. The review
 * panel exists only while there is a project, so code that reaches it tests reviewPanel_ first.
 * Questions are opened without blocking, and their answers are handled later in a slot on
 * finished.
 */
#include "ui/ContentView.h"

#include "render/ProjectFolder.h"
#include "render/ReviewOrder.h"
#include "render/VideoProcessor.h"
#include "settings/SettingsStore.h"
#include "ui/ActionSection.h"
#include "ui/FilePanels.h"
#include "ui/FileRevealer.h"
#include "ui/FilesSection.h"
#include "ui/HardwareEncoderCheck.h"
#include "ui/LogView.h"
#include "ui/NewVideosOffer.h"
#include "ui/OutputSection.h"
#include "ui/RenderNotification.h"
#include "ui/ResizableVerticalStack.h"
#include "ui/ReviewChanges.h"
#include "ui/ReviewPanel.h"
#include "ui/SettingsBinding.h"
#include "ui/SettingsForm.h"
#include "ui/SettingsSaver.h"
#include "ui/StatusHeader.h"
#include "ui/TimeLeft.h"
#include "ui/VariantChooser.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A message of the window: modal to it, deleted once answered, titled with the program's name.
QMessageBox *windowMessage(QWidget *window, QMessageBox::Icon icon, const QString &text) {
  // Callers show the message with open(), which returns at once. Because it deletes itself on
  // closing, neither it nor its buttons may be used after the finished handler.
  auto *message = new QMessageBox(window);
  message->setAttribute(Qt::WA_DeleteOnClose);
  message->setWindowModality(Qt::WindowModal);
  message->setIcon(icon);
  message->setWindowTitle(QStringLiteral("Miravel"));
  message->setText(text);
  return message;
}

// QProgressBar counts in whole numbers, so the progress from 0 to 1 is shown in thousandths.
constexpr int progressBarSteps = 1000;
constexpr double minimumReviewPanelHeight = 260;
constexpr double minimumLogHeight = 160;
// Below this width of the right pane the review's editor would have to be squeezed.
constexpr int preferredRightPaneWidth = 600;

// The one local path a drop carries, if it carries exactly one.
std::optional<QString> droppedPath(const QMimeData *data) {
  if (!data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile()) {
    return std::nullopt;
  }
  return data->urls().front().toLocalFile();
}

} // namespace

ContentView::ContentView(QWidget *parent)
    : ContentView(std::make_unique<VideoProcessor>(), std::make_unique<StandardFilePanels>(),
                  parent) {}

// SettingsStore::load writes its notice through the pointer while the members are still being
// initialised. settingsLoadNotice_ therefore has to be declared before settings_; otherwise it
// would be constructed afterwards and lose the text.
ContentView::ContentView(std::unique_ptr<VideoProcessor> processor,
                         std::unique_ptr<FilePanels> panels, QWidget *parent)
    : QWidget(parent), processor_(std::move(processor)), panels_(std::move(panels)),
      settings_(new SettingsBinding(SettingsStore::load(&settingsLoadNotice_), this)),
      saver_(new SettingsSaver(this)), encoderCheck_(new HardwareEncoderCheck(this)),
      splitter_(new QSplitter(Qt::Horizontal, this)), form_(new SettingsForm(settings_)),
      header_(new StatusHeader), progressBar_(new QProgressBar), body_(new QWidget),
      log_(new LogView) {
  auto *formScroll = new QScrollArea;
  formScroll->setWidget(form_);
  formScroll->setWidgetResizable(true);
  formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  formScroll->setFrameShape(QFrame::NoFrame);
  // "Render starten" stays below the scrolled settings, in sight at any window height.
  auto *formColumn = new QWidget;
  auto *formColumnLayout = new QVBoxLayout(formColumn);
  formColumnLayout->setContentsMargins(0, 0, 0, 0);
  formColumnLayout->setSpacing(0);
  // This only ends the form layout's hold on the buttons. They get their new parent when the row
  // that contains them is added to formColumnLayout, and from then on they no longer scroll with
  // the form.
  form_->layout()->removeWidget(form_->actions());
  formColumnLayout->addWidget(formScroll, 1);
  // The buttons line up with the sections above them.
  auto *actionsRow = new QVBoxLayout;
  const QMargins formMargins = form_->layout()->contentsMargins();
  actionsRow->setContentsMargins(formMargins.left(), formMargins.bottom(), formMargins.right(),
                                 formMargins.bottom());
  actionsRow->addWidget(form_->actions());
  formColumnLayout->addLayout(actionsRow);
  // resizeEvent reads this minimum back to learn how much width the form can give up.
  formColumn->setMinimumWidth(390);
  formColumn->setMaximumWidth(500);

  splitter_->addWidget(formColumn);
  splitter_->addWidget(makeRightPane());
  splitter_->setChildrenCollapsible(false);
  // Stretch 0 against 1 lets the right pane take the width gained when the window grows.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({430, 600});

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);

  setAcceptDrops(true);
  connectProcessor();
  connectForm();
  // The signals connected above report only later changes, so the processor's present values are
  // applied once by hand. projectChanged may create the review panel, which is why arrangeTabOrder
  // follows it.
  header_->setProgress(processor_->progress());
  header_->setProgressText(processor_->progressText());
  header_->setWarningText(processor_->warningText());
  log_->resetLines(processor_->logs());
  stateChanged(processor_->state());
  projectChanged(processor_->project());
  arrangeTabOrder();
  // Appended after resetLines, so that filling the log with the processor's lines does not drop
  // the notice.
  if (!settingsLoadNotice_.isEmpty()) {
    log_->appendLines({settingsLoadNotice_});
  }
}

ContentView::~ContentView() {
  // Views may still announce selection changes while they are torn down; that has to happen
  // while the controller and the fields those announcements reach still exist.
  reviewPanel_ = nullptr;
  // With both pointers null, slots that run during the deletes below skip the panel. The widgets
  // themselves still belong to the splitter.
  reviewStack_ = nullptr;
  // Left to QWidget's destructor, these children would be destroyed after this class's members,
  // which their handlers use.
  delete variantChooser_;
  delete errorAlert_;
  delete splitter_;
}

void ContentView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // In a narrow window the form gives up its extra width before the review has to be squeezed.
  QList<int> sizes = splitter_->sizes();
  const int formMinimum = splitter_->widget(0)->minimumWidth();
  if (sizes.size() == 2 && sizes[1] < preferredRightPaneWidth && sizes[0] > formMinimum) {
    // The form gives what the right pane lacks, but not more than it has above its minimum. With
    // 430 and 540 pixels, the pane lacks 60 and the form can spare 40, so the result is 390 and
    // 580.
    const int given = std::min(sizes[0] - formMinimum, preferredRightPaneWidth - sizes[1]);
    sizes[0] -= given;
    sizes[1] += given;
    splitter_->setSizes(sizes);
  }
}

void ContentView::dragEnterEvent(QDragEnterEvent *event) {
  // While a render runs the form cannot change, so a drop cannot either.
  if (droppedPath(event->mimeData()) && !processor_->state().isRunning()) {
    event->acceptProposedAction();
  }
}

void ContentView::dropEvent(QDropEvent *event) {
  if (const auto path = droppedPath(event->mimeData())) {
    event->acceptProposedAction();
    openPath(*path);
  }
}

const RenderSettings &ContentView::settings() const {
  return settings_->settings();
}

QMessageBox *ContentView::errorAlert() const {
  return errorAlert_;
}

QMessageBox *ContentView::defaultsQuestion() const {
  return defaultsQuestion_;
}

QMessageBox *ContentView::quitQuestion() const {
  return quitQuestion_;
}

QMessageBox *ContentView::notice() const {
  return notice_;
}

QMessageBox *ContentView::freshRenderQuestion() const {
  return freshRenderQuestion_;
}

QMessageBox *ContentView::confirmQuestion() const {
  return confirmQuestion_;
}

VariantChooser *ContentView::variantChooser() const {
  return variantChooser_;
}

QWidget *ContentView::makeRightPane() {
  auto *pane = new QWidget;
  pane->setMinimumWidth(520);
  progressBar_->setRange(0, progressBarSteps);
  progressBar_->setTextVisible(false);
  // Holds the log alone at first; showReviewPanel exchanges it for a stack of review and log and
  // relies on this being a QVBoxLayout.
  auto *bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addWidget(log_);

  auto *layout = new QVBoxLayout(pane);
  layout->setSpacing(14);
  layout->addWidget(header_);
  layout->addWidget(progressBar_);
  layout->addWidget(body_, 1);
  return pane;
}

void ContentView::connectProcessor() {
  VideoProcessor *processor = processor_.get();
  connect(processor, &VideoProcessor::progressChanged, this, [this](double progress) {
    header_->setProgress(progress);
    // std::lround has no usable result for NaN or infinity, so these count as 0, and the rest is
    // clamped to the bar's range: 0.256 gives 256 and 1.2 gives 1000.
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    progressBar_->setValue(static_cast<int>(std::lround(clamped * progressBarSteps)));
    showRenderProgress(progress);
  });
  connect(processor, &VideoProcessor::progressTextChanged, header_, &StatusHeader::setProgressText);
  connect(processor, &VideoProcessor::warningTextChanged, header_, &StatusHeader::setWarningText);
  connect(processor, &VideoProcessor::logsReset, this,
          [this] { log_->resetLines(processor_->logs()); });
  // Between resets the view follows by increments, new lines at the end and dropped ones at the
  // front. It matches the processor's log only if both signals are applied in the order they come.
  connect(processor, &VideoProcessor::logLinesAppended, log_, &LogView::appendLines);
  connect(processor, &VideoProcessor::logFrontRemoved, log_, &LogView::removeFrontLines);
  connect(processor, &VideoProcessor::stateChanged, this, &ContentView::stateChanged);
  connect(processor, &VideoProcessor::windingDownChanged, form_->actions(),
          &ActionSection::setWindingDown);
  connect(processor, &VideoProcessor::projectChanged, this, &ContentView::projectChanged);
  connect(processor, &VideoProcessor::projectLoaded, this, &ContentView::showLoadedProject);
}

void ContentView::connectForm() {
  connect(settings_, &SettingsBinding::changed, this, &ContentView::settingsChanged);
  connect(encoderCheck_, &HardwareEncoderCheck::answered, form_->output(),
          &OutputSection::setHardwareEncoderAvailable);
  // The binding reports only later changes, so the first check is asked for here. The connection
  // for the answer is made before it, so that even an immediate answer arrives.
  encoderCheck_->check(settings().ffmpegExecutable);

  ActionSection *actions = form_->actions();
  connect(actions, &ActionSection::startRequested, this, &ContentView::askBeforeFreshRender);
  connect(actions, &ActionSection::stopRequested, this, [this] { processor_->cancel(); });
  connect(actions, &ActionSection::defaultsRequested, this, &ContentView::askBeforeReset);
  connect(header_, &StatusHeader::revealRequested, this, &ContentView::revealFilm);
  connect(header_, &StatusHeader::playRequested, this, &ContentView::playFilm);

  FilesSection *files = form_->files();
  connect(files, &FilesSection::inputFolderRequested, this, &ContentView::selectInputFolder);
  connect(files, &FilesSection::outputFileRequested, this, &ContentView::selectOutputFile);
  connect(files, &FilesSection::projectFileRequested, this, &ContentView::selectProjectFile);
  connect(form_->tools(), &ToolsSection::toolRequested, this, &ContentView::selectTool);
}

// Handles a change of any setting. Saving and the comparison with the project's clips happen each
// time, while reordering and looking for new videos wait for a change in the fields they depend
// on.
void ContentView::settingsChanged(const RenderSettings &previous, const RenderSettings &current) {
  saver_->schedule(current);
  encoderCheck_->check(current.ffmpegExecutable);
  if (previous.sortMode != current.sortMode) {
    // The reordered project comes back through projectChanged and is shown in the new order.
    processor_->reorderProject(current.sortMode);
  }
  if (reviewPanel_) {
    reviewPanel_->setStartOffset(current.startOffset);
  }
  showWhetherClipsMatchSettings();
  // Only these two fields start a new look into the folder; an edit elsewhere in the form leaves
  // the offer as it is.
  if (previous.inputFolder != current.inputFolder ||
      previous.includePhotos != current.includePhotos) {
    offerNewVideos();
  }
}

// Does nothing without a project or its panel. When the form has no input folder, as after a reset
// to the defaults, the project's own folder is used.
void ContentView::offerNewVideos() {
  const std::optional<MiravelProject> &project = processor_->project();
  if (reviewPanel_ && project) {
    // The form's input folder, which loading a project sets to the project's own.
    reviewPanel_->newVideosOffer()->setSource(
        *project, settings().inputFolder ? settings().inputFolder : projectInputFolder(*project),
        settings());
  }
}

// The answer depends on the project and on the settings, so it is worked out again when either
// changes.
void ContentView::showWhetherClipsMatchSettings() {
  const std::optional<MiravelProject> &project = processor_->project();
  if (reviewPanel_ && project) {
    reviewPanel_->setClipsMatchSettings(clipsMatchSettings(*project, settings()));
  }
}

void ContentView::resetToDefaults() {
  const RenderSettings defaults;
  settings_->replace(defaults);
  // Stored even when nothing changes, so the file holds the factory values without paths.
  saver_->saveNow(defaults);
}

void ContentView::askBeforeReset() {
  const RenderSettings &current = settings();
  // Paths have to be picked again by hand after a reset, so only they call for a question; without
  // any, the reset happens at once.
  const bool pathsSet = current.inputFolder || current.outputFile || current.ffmpegExecutable ||
                        current.ffprobeExecutable;
  if (!pathsSet) {
    resetToDefaults();
    return;
  }
  // The message deletes itself once closed, so this guard needs defaultsQuestion_ to turn null by
  // then. The other questions here follow the same pattern.
  if (defaultsQuestion_) {
    return;
  }
  auto *question =
      windowMessage(this, QMessageBox::Question,
                    QStringLiteral("Alle Einstellungen auf Werkseinstellungen zurücksetzen?"));
  question->setInformativeText(QStringLiteral(
      "Dabei werden auch Input-Ordner, Output-Datei und die gewählten ffmpeg-Pfade entfernt."));
  QPushButton *reset =
      question->addButton(QStringLiteral("Zurücksetzen"), QMessageBox::DestructiveRole);
  QPushButton *keep = question->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
  // Enter and Escape both keep the settings, so resetting takes a deliberate choice of the other
  // button.
  question->setDefaultButton(keep);
  question->setEscapeButton(keep);
  // The clicked button is compared instead of the result code, because with custom buttons
  // QMessageBox reports an opaque value there.
  connect(question, &QMessageBox::finished, this, [this, question, reset] {
    if (question->clickedButton() == reset) {
      resetToDefaults();
    }
  });
  defaultsQuestion_ = question;
  question->open();
}

// Asks only when a fresh render would write over the current project's film and the review holds
// something that film does not show yet: pending changes, or clips that no longer match the
// settings. In any other case the render starts straight away.
void ContentView::askBeforeFreshRender() {
  const std::optional<MiravelProject> &project = processor_->project();
  // A film for another output leaves this project as it is.
  const bool overProject = project && settings().outputFile &&
                           QFileInfo(*settings().outputFile).absoluteFilePath() ==
                               QFileInfo(project->outputFilePath).absoluteFilePath();
  // overProject has to come first, because it also guards the dereferencing of project when there
  // is none.
  const bool reviewChanged =
      overProject && (reviewHasPendingChanges(*project, settings().sortMode) ||
                      !clipsMatchSettings(*project, settings()));
  if (!reviewChanged) {
    processor_->start(settings());
    return;
  }
  if (freshRenderQuestion_) {
    return;
  }
  auto *question =
      windowMessage(this, QMessageBox::Question,
                    QStringLiteral("Die Nachbearbeitung hat Änderungen, die noch nicht im Film "
                                   "sind. Wie soll gerendert werden?"));
  question->setInformativeText(QStringLiteral(
      "\"Änderungen neu rendern\" behält verschobene Segmente, gewählte Versionen und die "
      "Reihenfolge. \"Neu rendern\" beginnt von vorn und verwirft die Nachbearbeitung."));
  QPushButton *keepReview =
      question->addButton(QStringLiteral("Änderungen neu rendern"), QMessageBox::AcceptRole);
  QPushButton *fresh =
      question->addButton(QStringLiteral("Neu rendern"), QMessageBox::DestructiveRole);
  QPushButton *cancel = question->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
  // Enter takes the choice that keeps the review, while Escape starts no render at all.
  question->setDefaultButton(keepReview);
  question->setEscapeButton(cancel);
  // The project is not captured: the reference above points into the processor, whose project may
  // change before the answer comes.
  connect(question, &QMessageBox::finished, this, [this, question, keepReview, fresh] {
    if (question->clickedButton() == keepReview) {
      processor_->rerenderProject(settings());
    } else if (question->clickedButton() == fresh) {
      processor_->start(settings());
    }
  });
  freshRenderQuestion_ = question;
  question->open();
}

void ContentView::askBeforeConfirm() {
  if (confirmQuestion_) {
    return;
  }
  auto *question =
      windowMessage(this, QMessageBox::Question,
                    QStringLiteral("Ergebnis bestätigen und den Render-Cache löschen?"));
  question->setInformativeText(QStringLiteral(
      "Der Render-Cache wird für die wöchentliche Aktualisierung mit \"Neue Videos "
      "übernehmen\" gebraucht: Mit ihm werden nur die neuen Clips erzeugt, ohne ihn muss das "
      "nächste Update jeden Clip neu erzeugen. Die Projektdatei und das finale Video bleiben "
      "erhalten."));
  QPushButton *remove =
      question->addButton(QStringLiteral("Cache löschen"), QMessageBox::DestructiveRole);
  QPushButton *keep =
      question->addButton(QStringLiteral("Cache behalten"), QMessageBox::RejectRole);
  // Escape and closing the message count as keeping the cache, so they also end in saving the
  // project.
  question->setDefaultButton(keep);
  question->setEscapeButton(keep);
  connect(question, &QMessageBox::finished, this, [this, question, remove] {
    if (question->clickedButton() == remove) {
      processor_->confirmProjectAndDeleteCache();
    } else {
      // Confirming with the cache kept still writes the review as it stands.
      processor_->saveCurrentProject();
    }
  });
  confirmQuestion_ = question;
  question->open();
}

// Tells whether the window may close at once. While a render runs the answer is false, and a
// question opens; if the user agrees to stop, readyToClose announces later that closing is
// possible. Further calls in the meantime are refused without a second question.
bool ContentView::mayClose() {
  // closeAfterJob_ keeps the window open until jobEnded arrives, even if the state has stopped
  // counting as running before that.
  if (!processor_->state().isRunning() && !closeAfterJob_) {
    return true;
  }
  if (quitQuestion_ || closeAfterJob_) {
    return false;
  }
  auto *question =
      windowMessage(this, QMessageBox::Question,
                    QStringLiteral("Es wird gerade gerendert. Rendern abbrechen und Miravel "
                                   "beenden?"));
  question->setInformativeText(QStringLiteral(
      "Der laufende ffmpeg-Prozess wird beendet und temporäre Dateien werden aufgeräumt, bevor "
      "das Fenster schließt."));
  QPushButton *quit =
      question->addButton(QStringLiteral("Abbrechen und beenden"), QMessageBox::DestructiveRole);
  QPushButton *keep =
      question->addButton(QStringLiteral("Weiter rendern"), QMessageBox::RejectRole);
  question->setDefaultButton(keep);
  question->setEscapeButton(keep);
  connect(question, &QMessageBox::finished, this, [this, question, quit] {
    if (question->clickedButton() != quit) {
      return;
    }
    if (!processor_->state().isRunning()) {
      // The render ended on its own while the question was open.
      emit readyToClose();
      return;
    }
    // The flag and the connection are set before cancel(), so a job that ends within that call is
    // noticed too. The connection serves once; otherwise the end of a later job would ask for
    // closing again.
    closeAfterJob_ = true;
    connect(
        processor_.get(), &VideoProcessor::jobEnded, this,
        [this] {
          closeAfterJob_ = false;
          emit readyToClose();
        },
        Qt::SingleShotConnection);
    processor_->cancel();
  });
  quitQuestion_ = question;
  question->open();
  return false;
}

void ContentView::revealFilm() {
  const RenderState &state = processor_->state();
  if (state.kind != RenderState::Kind::finished || state.outputFilePath.isEmpty()) {
    return;
  }
  // The callback may come after this view is gone, so it holds a guarded pointer that turns null
  // instead of a bare this.
  QPointer<ContentView> self = this;
  revealInFileManager(state.outputFilePath, [self](const QString &message) {
    if (self) {
      self->showNotice(message);
    }
  });
}

void ContentView::playFilm() {
  const RenderState &state = processor_->state();
  if (state.kind == RenderState::Kind::finished && !state.outputFilePath.isEmpty()) {
    // An empty message means there is nothing to report; otherwise the text is shown to the user.
    if (const QString message = openWithDefaultProgram(state.outputFilePath); !message.isEmpty()) {
      showNotice(message);
    }
  }
}

void ContentView::showNotice(const QString &message) {
  // A new notice replaces one that is still open, unlike the questions, which stay until they are
  // answered.
  delete notice_;
  auto *notice = windowMessage(this, QMessageBox::Information, message);
  // The text may contain a file path, and Qt's automatic detection could take characters such as <
  // in it for markup.
  notice->setTextFormat(Qt::PlainText);
  notice->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  notice_ = notice;
  notice->open();
}

void ContentView::arrangeTabOrder() {
  // Form, then its actions, then the status with the film's buttons, the review from its header
  // through the list to the editor, and the log last: the order in which a parent works.
  std::vector<QWidget *> order{form_->actions()->startButton(), form_->actions()->stopButton(),
                               form_->actions()->defaultsButton(), header_->revealButton(),
                               header_->playButton()};
  // These widgets exist only with the panel, so showReviewPanel runs this method again after
  // creating one.
  if (reviewPanel_) {
    const std::vector<QWidget *> review = reviewPanel_->tabOrder();
    order.insert(order.end(), review.begin(), review.end());
  }
  order.push_back(log_->detailsToggle());
  order.push_back(log_->text());
  // Each call places the second widget right after the first, so the pairs are linked from front
  // to back, each starting where the last one ended.
  for (std::size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(order[i - 1], order[i]);
  }
}

void ContentView::showRenderProgress(double progress) {
  // The clock is valid only during a render. Progress reported outside one leaves the window title
  // and the time left alone.
  if (!renderClock_.isValid()) {
    return;
  }
  window()->setWindowTitle(renderingWindowTitle(progress));
  header_->setTimeLeft(timeLeftText(progress, std::chrono::milliseconds(renderClock_.elapsed())));
}

// renderClock_ also remembers whether a render was running before this call. The first running
// state starts it and later ones do not restart it; the first state that is not running stops it.
// So the time counts from the beginning, and the end is handled once per render.
void ContentView::stateChanged(const RenderState &state) {
  const bool running = state.isRunning();
  if (running && !renderClock_.isValid()) {
    renderClock_.start();
    showRenderProgress(processor_->progress());
  } else if (!running && renderClock_.isValid()) {
    renderClock_.invalidate();
    // Whether a notification is sent depends on how the render ended and on whether the user is
    // already looking at the window.
    if (const auto notice = renderEndNotice(state, window()->isActiveWindow())) {
      sendDesktopNotification(*notice, QDBusConnection::sessionBus());
    }
    window()->setWindowTitle(QString());
    header_->setTimeLeft(std::nullopt);
  }
  form_->setRunning(running);
  if (reviewPanel_) {
    reviewPanel_->setRunning(running);
  }
  const bool film = state.kind == RenderState::Kind::finished && !state.outputFilePath.isEmpty();
  // Any state other than a finished render with a path clears the film, so the header does not
  // keep offering an earlier one.
  header_->setFinishedFilm(film ? std::optional<QString>(state.outputFilePath) : std::nullopt);
  if (state.kind == RenderState::Kind::failed && !errorAlert_) {
    showErrorAlert(state.failureMessage);
  }
}

void ContentView::showErrorAlert(const QString &message) {
  auto *alert = windowMessage(this, QMessageBox::Warning, message);
  alert->setTextFormat(Qt::PlainText);
  QPushButton *ok = alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
  alert->setDefaultButton(ok);
  alert->setEscapeButton(ok);
  // finished comes for the button and for Escape alike, so the failure is dismissed however the
  // alert is closed.
  connect(alert, &QMessageBox::finished, this, [this] { processor_->dismissError(); });
  errorAlert_ = alert;
  alert->open();
}

// Keeps the selected clip as long as the project still has it, and otherwise takes the first one
// in review order. With A, B and C in the list and B selected, reordering keeps B, while removing
// B selects A.
void ContentView::projectChanged(const std::optional<MiravelProject> &project) {
  if (!project) {
    selectedClipId_.reset();
  } else {
    const std::vector<MiravelProjectClip> ordered =
        orderedProjectClips(project->clips, settings().sortMode);
    const bool selectionStays =
        selectedClipId_ && std::any_of(ordered.begin(), ordered.end(), [&](const auto &clip) {
          return clip.id == *selectedClipId_;
        });
    if (!selectionStays) {
      selectedClipId_ = ordered.empty() ? std::nullopt : std::optional<QUuid>(ordered.front().id);
    }
  }
  // Creates or removes the panel before anything is passed on; without a project reviewPanel_ is
  // null afterwards.
  showReviewPanel(project.has_value());
  if (reviewPanel_ && project) {
    // The selection goes in before the project, so the panel already knows the clip to show when
    // setProject runs.
    reviewPanel_->setSelectedClipId(selectedClipId_);
    reviewPanel_->setProject(*project, settings().sortMode);
    showWhetherClipsMatchSettings();
    offerNewVideos();
  }
  // An open chooser follows the project. If its clip is no longer there, it goes on showing the
  // clip it was opened with.
  if (variantChooser_ && variantPickerClip_) {
    variantChooser_->setClip(
        currentClip(project, variantPickerClip_->id).value_or(*variantPickerClip_));
  }
}

// Switches the body between the log alone and a stack of review and log. The same log widget moves
// in and out and keeps its content, while the panel is built anew each time. That is why its
// running state and start offset are set here and the height and share of the split are kept in
// members.
void ContentView::showReviewPanel(bool shown) {
  // A call that changes nothing returns here, so the panel survives one project change after
  // another.
  if (shown == (reviewStack_ != nullptr)) {
    return;
  }
  auto *bodyLayout = static_cast<QVBoxLayout *>(body_->layout());
  if (shown) {
    reviewPanel_ = new ReviewPanel;
    reviewPanel_->setRunning(processor_->state().isRunning());
    reviewPanel_->setStartOffset(settings().startOffset);
    connect(reviewPanel_, &ReviewPanel::rerenderRequested, this,
            [this] { processor_->rerenderProject(settings()); });
    connect(reviewPanel_, &ReviewPanel::saveRequested, this,
            [this] { processor_->saveCurrentProject(); });
    connect(reviewPanel_, &ReviewPanel::confirmRequested, this, &ContentView::askBeforeConfirm);
    connect(reviewPanel_, &ReviewPanel::clipSelected, this,
            [this](const QUuid &clipId) { selectClip(clipId); });
    connect(reviewPanel_, &ReviewPanel::variantChooserRequested, this,
            &ContentView::openVariantChooser);
    connect(reviewPanel_, &ReviewPanel::segmentStartRequested, this,
            [this](const QUuid &clipId, double start) { processor_->updateClip(clipId, start); });
    connect(
        reviewPanel_->newVideosOffer(), &NewVideosOffer::updateRequested, this,
        [this](const QString &folder) { processor_->updateProjectFromFolder(settings(), folder); });
    bodyLayout->removeWidget(log_);
    reviewStack_ = new ResizableVerticalStack(reviewPanelHeight_, minimumReviewPanelHeight,
                                              minimumLogHeight, reviewPanel_, log_);
    // Set before the signals are connected, so a change announced while the split is restored is
    // not written back.
    reviewStack_->setTopShare(reviewPanelShare_);
    connect(reviewStack_, &ResizableVerticalStack::topHeightChanged, this,
            [this](double height) { reviewPanelHeight_ = height; });
    connect(reviewStack_, &ResizableVerticalStack::topShareChanged, this,
            [this](double share) { reviewPanelShare_ = share; });
    bodyLayout->addWidget(reviewStack_);
    // Qt hides a widget when it gets a new parent, so the log has to be shown again.
    log_->show();
    arrangeTabOrder();
  } else {
    bodyLayout->removeWidget(reviewStack_);
    // The stack has to give up the log before it is deleted, or the log would be destroyed with it
    // as a child. The review panel does go with the stack, which is why both pointers are cleared.
    reviewStack_->takeBottomContent();
    delete reviewStack_;
    reviewStack_ = nullptr;
    reviewPanel_ = nullptr;
    bodyLayout->addWidget(log_);
    log_->show();
  }
}

void ContentView::selectClip(const std::optional<QUuid> &clipId) {
  // Stored even without a panel, so that projectChanged can hand it to one created later.
  selectedClipId_ = clipId;
  if (reviewPanel_) {
    reviewPanel_->setSelectedClipId(clipId);
  }
}

void ContentView::selectInputFolder() {
  if (const auto folder = panels_->chooseInputFolder(window(), inputPanelFolder(settings()))) {
    // Stored as an absolute path, so the setting does not depend on the working directory. A
    // cancelled dialog gives no folder and changes nothing.
    settings_->edit(
        [&](RenderSettings &s) { s.inputFolder = QFileInfo(*folder).absoluteFilePath(); });
  }
}

void ContentView::selectOutputFile() {
  const auto file = panels_->chooseOutputFile(window(), proposedOutputPath(settings()));
  if (file) {
    const QString chosen = QFileInfo(withDefaultMp4Extension(*file)).absoluteFilePath();
    settings_->edit([&](RenderSettings &s) { s.outputFile = chosen; });
  }
}

void ContentView::selectProjectFile() {
  const auto file = panels_->chooseProjectFile(window(), projectPanelFolder(settings()));
  if (!file) {
    return;
  }
  openProjectFile(*file);
}

void ContentView::openProjectFile(const QString &projectPath) {
  // Remembered before loading starts, because projectLoaded carries the project but not the path
  // of its file. showLoadedProject picks the path up from here.
  openingProjectPath_ = projectPath;
  processor_->loadProject(projectPath);
}

// Decides by what lies on the disk: a folder becomes the input folder, and a file with the project
// suffix is opened. A path where nothing exists fails both tests and is reported as not found,
// which leaves existing files of another kind for the last branch.
void ContentView::openPath(const QString &path) {
  const QFileInfo file(path);
  const QString shownPath = QDir::toNativeSeparators(path);
  if (file.isDir()) {
    settings_->edit([&](RenderSettings &s) { s.inputFolder = file.absoluteFilePath(); });
  } else if (file.isFile() && file.fileName().endsWith(QStringLiteral(".miravel-project.json"))) {
    openProjectFile(file.absoluteFilePath());
  } else if (!file.exists()) {
    showNotice(QStringLiteral("„%1“ wurde nicht gefunden.").arg(shownPath));
  } else {
    showNotice(QStringLiteral("„%1“ ist weder ein Ordner noch eine Miravel-Projektdatei "
                              "(*.miravel-project.json).")
                   .arg(shownPath));
  }
}

void ContentView::showLoadedProject(const MiravelProject &project) {
  // With the output set to the project's film, askBeforeFreshRender recognises a new render as one
  // over this project.
  settings_->edit([&](RenderSettings &s) {
    s.outputFile = project.outputFilePath;
    s.inputFolder = projectInputFolder(project);
  });
  // An opened project starts at its first clip, even if the clip selected before is part of it as
  // well.
  selectClip(project.clips.empty() ? std::nullopt : std::optional<QUuid>(project.clips.front().id));
  // The folder may have changed while no window watched it, even for the project shown before.
  if (reviewPanel_) {
    reviewPanel_->newVideosOffer()->recount();
  }
  // Taking the path out and emptying the member in one step keeps a later load that did not come
  // through openProjectFile from announcing this path again.
  if (const auto opened = std::exchange(openingProjectPath_, std::nullopt)) {
    emit projectOpened(*opened);
  }
}

void ContentView::selectTool(ExternalTool tool) {
  const auto file = panels_->chooseTool(window(), tool);
  if (!file) {
    return;
  }
  const QString chosen = QFileInfo(*file).absoluteFilePath();
  // The conditional yields a reference to one of the two fields, so the assignment writes to the
  // chosen tool's path and leaves the other alone.
  settings_->edit([&](RenderSettings &s) {
    (tool == ExternalTool::ffmpeg ? s.ffmpegExecutable : s.ffprobeExecutable) = chosen;
  });
}

void ContentView::openVariantChooser(const MiravelProjectClip &clip) {
  if (variantChooser_) {
    return;
  }
  // Serves as the fallback when the project loses the clip while the chooser is open; it is
  // cleared when the dialog finishes.
  variantPickerClip_ = clip;
  // The project's present version of the clip goes before the one handed in, which may be older.
  auto *chooser =
      new VariantChooser(currentClip(processor_->project(), clip.id).value_or(clip), this);
  chooser->setAttribute(Qt::WA_DeleteOnClose);
  connect(chooser, &VariantChooser::variantChosen, this,
          [this, chooser](const MiravelClipVariant &variant) {
            // The switch is passed on before accept(), because finishing the dialog clears
            // variantPickerClip_ and with it the id needed here.
            if (variantPickerClip_) {
              processor_->switchClip(variantPickerClip_->id, variant, settings());
            }
            chooser->accept();
          });
  connect(chooser, &QDialog::finished, this, [this] { variantPickerClip_.reset(); });
  variantChooser_ = chooser;
  chooser->open();
}
