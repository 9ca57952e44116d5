#pragma once

#include "model/MiravelProject.h"
#include "model/RenderState.h"
#include "settings/RenderSettings.h"
#include "ui/ToolsSection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class FilePanels;
class HardwareEncoderCheck;
class LogView;
class QMessageBox;
class QProgressBar;
class QSplitter;
class ResizableVerticalStack;
class ReviewPanel;
class SettingsBinding;
class SettingsForm;
class SettingsSaver;
class StatusHeader;
class VariantChooser;
class VideoProcessor;

// The content of the one window: the settings form on the left; on the right the render status,
// the progress and the log, with the review panel above the log while a project is loaded.
// It owns the settings (stored at every change) and the render controller, and only starts and
// watches work: everything long runs elsewhere.
class ContentView : public QWidget {
  Q_OBJECT

public:
  // With the real controller and the desktop's file panels.
  explicit ContentView(QWidget *parent = nullptr);
  ContentView(std::unique_ptr<VideoProcessor> processor, std::unique_ptr<FilePanels> panels,
              QWidget *parent = nullptr);
  ~ContentView() override;

  VideoProcessor &processor() const { return *processor_; }
  const RenderSettings &settings() const;
  const std::optional<QUuid> &selectedClipId() const { return selectedClipId_; }

  SettingsBinding *settingsBinding() const { return settings_; }
  SettingsSaver *settingsSaver() const { return saver_; }
  HardwareEncoderCheck *hardwareEncoderCheck() const { return encoderCheck_; }
  SettingsForm *form() const { return form_; }
  StatusHeader *statusHeader() const { return header_; }
  QProgressBar *progressBar() const { return progressBar_; }
  LogView *logView() const { return log_; }
  // Present only while a project is loaded.
  ReviewPanel *reviewPanel() const { return reviewPanel_; }
  ResizableVerticalStack *reviewStack() const { return reviewStack_; }
  QMessageBox *errorAlert() const;
  VariantChooser *variantChooser() const;
  // The open question before "Defaults" clears the paths, before quitting during a render, and
  // the last notice (a film that could not be shown or played); none while not shown.
  QMessageBox *defaultsQuestion() const;
  QMessageBox *quitQuestion() const;
  QMessageBox *notice() const;
  // The open question before a fresh render would throw review changes away, and before
  // "Ergebnis bestätigen" deletes the render cache; none while not shown.
  QMessageBox *freshRenderQuestion() const;
  QMessageBox *confirmQuestion() const;

  // Whether the window may close now. While a render runs it asks first; on yes the render is
  // cancelled, and readyToClose follows once it has ended, so that nothing is left half done.
  bool mayClose();

  // The file panels of the form.
  void selectInputFolder();
  void selectOutputFile();
  void selectProjectFile();
  // Loads the project file at `projectPath`; projectOpened follows once it is shown.
  void openProjectFile(const QString &projectPath);
  // For a path dropped on the window or given at start: a folder becomes the input folder, a
  // project file (*.miravel-project.json) is loaded, anything else is refused with a notice.
  void openPath(const QString &path);
  // An information box over the window; it replaces the previous notice.
  void showNotice(const QString &message);
  void selectTool(ExternalTool tool);
  void openVariantChooser(const MiravelProjectClip &clip);

signals:
  // After the quit question was answered with yes and the cancelled render has ended.
  void readyToClose();
  // A project file the user opened has been loaded and is now shown.
  void projectOpened(const QString &projectPath);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  QWidget *makeRightPane();
  void connectProcessor();
  void connectForm();
  void settingsChanged(const RenderSettings &previous, const RenderSettings &current);
  // A loaded project's film and input folder become the form's, and its first clip is selected.
  void showLoadedProject(const MiravelProject &project);
  void resetToDefaults();
  void askBeforeReset();
  // A fresh render starts at once unless the loaded project holds review changes.
  void askBeforeFreshRender();
  void askBeforeConfirm();
  // Tells the review whether its clips were made with the form's settings.
  void showWhetherClipsMatchSettings();
  void revealFilm();
  void playFilm();
  void arrangeTabOrder();
  void stateChanged(const RenderState &state);
  // The window's title and the time left follow the progress while a render runs.
  void showRenderProgress(double progress);
  void projectChanged(const std::optional<MiravelProject> &project);
  void showReviewPanel(bool shown);
  // Tells the review which folder its new videos come from.
  void offerNewVideos();
  void selectClip(const std::optional<QUuid> &clipId);
  void showErrorAlert(const QString &message);

  std::unique_ptr<VideoProcessor> processor_;
  std::unique_ptr<FilePanels> panels_;
  // Why the stored settings could not be used, told once in the log; empty when they could.
  QString settingsLoadNotice_;
  SettingsBinding *settings_;
  SettingsSaver *saver_;
  HardwareEncoderCheck *encoderCheck_;
  std::optional<QUuid> selectedClipId_;
  std::optional<MiravelProjectClip> variantPickerClip_;
  double reviewPanelHeight_ = 340;
  // The review takes this share of the right pane's room below the status; the log the rest.
  double reviewPanelShare_ = 0.68;

  QSplitter *splitter_;
  SettingsForm *form_;
  StatusHeader *header_;
  QProgressBar *progressBar_;
  QWidget *body_;
  LogView *log_;
  ReviewPanel *reviewPanel_ = nullptr;
  ResizableVerticalStack *reviewStack_ = nullptr;
  QPointer<QMessageBox> errorAlert_;
  QPointer<QMessageBox> defaultsQuestion_;
  QPointer<QMessageBox> quitQuestion_;
  QPointer<QMessageBox> notice_;
  QPointer<QMessageBox> freshRenderQuestion_;
  QPointer<QMessageBox> confirmQuestion_;
  bool closeAfterJob_ = false;
  // Runs while a render runs, for the estimate of the time it still needs.
  QElapsedTimer renderClock_;
  // The file of the load under way, so that the loaded project can be announced with it.
  std::optional<QString> openingProjectPath_;
  QPointer<VariantChooser> variantChooser_;
};
