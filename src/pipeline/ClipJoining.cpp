/*
 * Joins clips back to back: a lone clip without music is copied, anything else goes through
 * ffmpeg's concat demuxer. concatenate picks the route and the folder for the list, then hands
 * over to the join that makes sound or to the plain stream copy. Both the file copy and the stream
 * copy write to a partial path and commit it last, so an exception on the way skips the commit.
 */
#include "pipeline/ClipJoining.h"

#include "job/AtomicFile.h"
#include "job/FFmpegStep.h"
#include "job/OutputReplacement.h"
#include "pipeline/FilmSound.h"
#include "tools/MiravelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

void replaceOutput(const QString &source, const QString &outputFile) {
  OutputReplacement output(outputFile);
  QFile sourceFile(source);
  if (!sourceFile.copy(output.partialPath())) {
    throw FileSystemError(QStringLiteral("Die Datei %1 konnte nicht nach %2 kopiert werden (%3).")
                              .arg(QDir::toNativeSeparators(source),
                                   QDir::toNativeSeparators(outputFile), sourceFile.errorString()));
  }
  output.commit();
}

QString concatListText(const QStringList &clips) {
  QStringList lines;
  lines.reserve(clips.size());
  for (const QString &clip : clips) {
    QString path = QFileInfo(clip).absoluteFilePath();
    // Inside the list a line break would end the entry and start a new directive.
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
      throw FileSystemError(
          QStringLiteral("Der Pfad %1 enthält einen Zeilenumbruch und kann nicht verbunden werden.")
              .arg(QDir::toNativeSeparators(path)));
    }
    // Within single quotes the list format knows no escape, so the quoting is closed, an escaped
    // quote added and the quoting opened again: it's becomes it'\''s.
    path.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    lines.append(QStringLiteral("file '") + path + QLatin1Char('\''));
  }
  return lines.join(QLatin1Char('\n'));
}

QStringList concatInputArguments(const QString &listPath) {
  // By default the demuxer refuses absolute paths; "-safe 0" admits them. As input options, these
  // must stand before "-i".
  return {QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
          QStringLiteral("0"),  QStringLiteral("-i"),     listPath};
}

void concatenate(JobContext &context, const QStringList &clips, const QString &outputFile,
                 const QString &ffmpeg, const std::optional<QString> &listFolder,
                 const std::optional<JoinSound> &sound) {
  context.checkCancellation();
  // A lone clip with only clipPictureSeconds set is copied too and keeps the sound it has. This
  // way out leaves progress and its text untouched.
  if (clips.size() == 1 && !(sound && sound->music)) {
    replaceOutput(clips.first(), outputFile);
    return;
  }
  context.setProgressText(QStringLiteral("Verbinde Clips"));

  // Without a working folder the list must not go to a fixed, guessable name in the shared
  // temporary folder, where another user could plant or read it.
  std::optional<QTemporaryDir> privateFolder;
  QString folder;
  if (listFolder) {
    folder = *listFolder;
  } else {
    // The object lives in the outer scope because its destructor deletes the folder, and ffmpeg
    // must still find the list there during the join.
    privateFolder.emplace(QDir(QDir::tempPath()).filePath(QStringLiteral("Miravel-concat-XXXXXX")));
    if (!privateFolder->isValid()) {
      throw FileSystemError(
          QStringLiteral("Im temporären Ordner konnte kein Arbeitsordner angelegt werden (%1).")
              .arg(privateFolder->errorString()));
    }
    folder = privateFolder->path();
  }
  context.appendLog(QStringLiteral("Concat ohne Übergänge."));
  const QString listPath = QDir(folder).filePath(QStringLiteral("concat.txt"));
  if (sound && (sound->clipPictureSeconds || sound->music)) {
    // With music alone, clipSounds stays empty.
    FilmSoundTrack track{{}, sound->music};
    if (sound->clipPictureSeconds) {
      track.clipSounds = backToBackSound(clips, *sound->clipPictureSeconds);
    }
    joinWithSound(context, ffmpeg, clips, track, listPath, outputFile, QStringLiteral("Concat"));
  } else {
    joinByStreamCopy(context, ffmpeg, clips, listPath, outputFile, QStringLiteral("Concat"));
  }
  context.setProgress(1.0);
}

void joinByStreamCopy(JobContext &context, const QString &ffmpeg, const QStringList &pieces,
                      const QString &listPath, const QString &outputFile, const QString &stepName) {
  // The list must be in place before ffmpeg starts, since ffmpeg opens it by path.
  writeFileAtomically(listPath, concatListText(pieces).toUtf8(), stepName);
  OutputReplacement output(outputFile);
  // With "-nostdin" ffmpeg cannot ask about a file already at the partial path and would give up;
  // "-y" lets it overwrite.
  runFFmpegStep(context, ffmpeg,
                QStringList{QStringLiteral("-y"), QStringLiteral("-nostdin")} +
                    concatInputArguments(listPath) +
                    QStringList{QStringLiteral("-c"), QStringLiteral("copy"),
                                QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                                output.partialPath()},
                stepName);
  output.commit();
}
