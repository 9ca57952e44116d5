/*
 * Drives the save dialog of StandardFilePanels from timers, because chooseOutputFile does not
 * return until its dialog closes. Each test queues the user's steps with whenShown first and opens
 * the panel afterwards; the steps then run while the panel is up. Both tests type the bare name
 * "film" and differ in whether film.mp4 is already in the folder.
 */
#include "WidgetTestEnvironment.h"

#include "ui/FilePanels.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs `step` once the modal widget of the given kind is up.
template <typename Widget> void whenShown(const std::function<void(Widget *)> &step) {
  // The callable is copied into the lambda, as the reference may be dangling when the timer fires.
  // A modal widget of another kind on top just leads to another try 20 ms later.
  QTimer::singleShot(20, [step] {
    if (auto *widget = qobject_cast<Widget *>(QApplication::activeModalWidget())) {
      step(widget);
    } else {
      whenShown<Widget>(step);
    }
  });
}

// What the user types into the panel's name field.
void typeFileName(QFileDialog *dialog, const QString &name) {
  auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(field, nullptr);
  field->setText(name);
}

TEST(StandardFilePanels, ANameWithoutExtensionDoesNotSilentlyReplaceAnExistingVideo) {
  QTemporaryDir folder;
  const QString existing = folder.filePath(QStringLiteral("film.mp4"));
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("das Video der Nutzerin");
  file.close();

  bool askedToReplace = false;
  whenShown<QFileDialog>([&](QFileDialog *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Output-Datei auswählen");
    typeFileName(dialog, QStringLiteral("film"));
    // Queued before accept(), which does not come back while the question is open. Rejecting the
    // question leaves the file dialog standing, so one more step has to close it, or
    // chooseOutputFile would keep waiting.
    whenShown<QMessageBox>([&](QMessageBox *question) {
      askedToReplace = true;
      question->reject();
      whenShown<QFileDialog>([](QFileDialog *stillOpen) { stillOpen->reject(); });
    });
    // QFileDialog declares accept() protected, QDialog declares it public. The call is virtual, so
    // the file dialog's own handling still runs.
    static_cast<QDialog *>(dialog)->accept();
  });
  StandardFilePanels panels;
  const std::optional<QString> chosen =
      panels.chooseOutputFile(nullptr, folder.filePath(QStringLiteral("Nelvo_Miravel.mp4")));
  EXPECT_TRUE(askedToReplace);
  EXPECT_FALSE(chosen);
}

TEST(StandardFilePanels, TheSavePanelAddsMp4ToANewName) {
  QTemporaryDir folder;
  whenShown<QFileDialog>([&](QFileDialog *dialog) {
    typeFileName(dialog, QStringLiteral("film"));
    static_cast<QDialog *>(dialog)->accept();
  });
  StandardFilePanels panels;
  const std::optional<QString> chosen =
      panels.chooseOutputFile(nullptr, folder.filePath(QStringLiteral("Nelvo_Miravel.mp4")));
  EXPECT_EQ(chosen.value_or(QString()).toStdString(),
            folder.filePath(QStringLiteral("film.mp4")).toStdString());
}

} // namespace
