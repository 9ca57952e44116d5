/*
 * Turns the argument list into a CommandLine in two stages. One pass from left to right sorts each
 * argument into a flag or an option with a value, and checks after the loop then refuses
 * combinations that do not fit together. The first mistake ends the parse with a German message in
 * `error` and no result, so a caller never sees a half-filled CommandLine. Values are checked for
 * form only: whether a file, settings key or clip exists is not asked here. The usage text below
 * is written by hand and has to follow the options the parser accepts.
 */
#include "cli/CommandLine.h"

namespace {

// Splits "KEY=VALUE" at the first "="; none when there is no "=" or the key is empty.
std::optional<std::pair<QString, QString>> keyValue(const QString &text) {
  const qsizetype equals = text.indexOf(QLatin1Char('='));
  // indexOf gives -1 without "=" and 0 for an empty key, so one comparison covers both.
  if (equals <= 0) {
    return std::nullopt;
  }
  // Later "=" stay in the value: "a=b=c" gives "a" and "b=c". The value may be empty, so callers
  // that need one check for themselves.
  return std::pair{text.left(equals), text.mid(equals + 1)};
}

// The whole text must be a number: "2" gives 2, "2a" and "" give none. Negative numbers pass, as
// no project is known here to compare them with.
std::optional<qint64> clipNumber(const QString &text) {
  bool ok = false;
  const qint64 number = text.toLongLong(&ok);
  return ok ? std::optional(number) : std::nullopt;
}

} // namespace

// `error` must not be null; it is written only on failure. A repeated single-value option keeps
// its last value, while --set, --segment and --variant collect every use in the order given.
std::optional<CommandLine> parseCommandLine(const QStringList &arguments, QString *error) {
  CommandLine line;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString &option = arguments[i];
    if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
      // Parsing goes on after --help, so a mistake further along still gives none.
      line.help = true;
      continue;
    }
    if (option == QLatin1String("--version")) {
      line.version = true;
      continue;
    }
    if (option == QLatin1String("--confirm")) {
      line.confirm = true;
      continue;
    }
    if (option == QLatin1String("--update")) {
      line.update = true;
      continue;
    }
    static const QStringList withValue{QStringLiteral("--settings"), QStringLiteral("--input"),
                                       QStringLiteral("--output"),   QStringLiteral("--set"),
                                       QStringLiteral("--project"),  QStringLiteral("--segment"),
                                       QStringLiteral("--variant")};
    // Checked before the value is fetched, so a mistyped option at the very end is reported as
    // unknown rather than as lacking a value. An option added to the list also needs its own
    // branch below, because the last else treats whatever is left as --variant.
    if (!withValue.contains(option)) {
      *error = QStringLiteral("Unbekannte Option: %1 (Hilfe mit --help)").arg(option);
      return std::nullopt;
    }
    if (i + 1 >= arguments.size()) {
      *error = QStringLiteral("Zur Option %1 fehlt der Wert.").arg(option);
      return std::nullopt;
    }
    // Steps over the value so that the loop does not read it as an option. It is taken as it
    // stands, even when it begins with "--".
    const QString value = arguments[++i];
    if (option == QLatin1String("--settings")) {
      line.settingsFile = value;
    } else if (option == QLatin1String("--input")) {
      line.inputFolder = value;
    } else if (option == QLatin1String("--output")) {
      line.outputFile = value;
    } else if (option == QLatin1String("--project")) {
      line.projectFile = value;
    } else if (option == QLatin1String("--set")) {
      const auto pair = keyValue(value);
      if (!pair) {
        *error = QStringLiteral("--set erwartet SCHLÜSSEL=WERT, nicht \"%1\".").arg(value);
        return std::nullopt;
      }
      line.settingOverrides.push_back(*pair);
    } else if (option == QLatin1String("--segment")) {
      const auto pair = keyValue(value);
      bool secondsOk = false;
      const double seconds = pair ? pair->second.toDouble(&secondsOk) : 0;
      const auto number = pair ? clipNumber(pair->first) : std::nullopt;
      if (!number || !secondsOk) {
        *error = QStringLiteral("--segment erwartet CLIP=SEKUNDEN, zum Beispiel 2=12.5, nicht "
                                "\"%1\".")
                     .arg(value);
        return std::nullopt;
      }
      line.segmentMoves.emplace_back(*number, seconds);
    } else {
      const auto pair = keyValue(value);
      const auto number = pair ? clipNumber(pair->first) : std::nullopt;
      // Without a pair there is no number either, so the first test keeps `pair` from being
      // dereferenced while empty.
      if (!number || pair->second.isEmpty()) {
        *error = QStringLiteral("--variant erwartet CLIP=DATEINAME, nicht \"%1\".").arg(value);
        return std::nullopt;
      }
      line.variantSwitches.emplace_back(*number, pair->second);
    }
  }
  // Judged after the loop, so that --confirm may stand before --project.
  const bool projectOnly =
      !line.segmentMoves.empty() || !line.variantSwitches.empty() || line.confirm || line.update;
  if (projectOnly && !line.projectFile) {
    *error = QStringLiteral("--segment, --variant, --confirm und --update gehören zu --project.");
    return std::nullopt;
  }
  // With --project, --input passes only together with --update, and --output never does.
  if (line.projectFile && (line.outputFile || (line.inputFolder && !line.update))) {
    *error = QStringLiteral("Mit --project folgen Input und Output dem Projekt; --input gehört "
                            "nur zu --update, --output nicht dazu.");
    return std::nullopt;
  }
  return line;
}

// The exit statuses named here repeat ExitStatus and its base of 128 plus the signal's number, for
// example 128 + 2 = 130 for SIGINT; a change there has to be made here too.
QString usageText() {
  return QStringLiteral(
      "Aufruf:\n"
      "  miravel-render [--settings DATEI] [--input ORDNER] [--output DATEI] [--set "
      "SCHLÜSSEL=WERT]...\n"
      "  miravel-render --project PROJEKTDATEI [--settings DATEI] [--set SCHLÜSSEL=WERT]...\n"
      "                 [--segment N=SEKUNDEN]... [--variant N=DATEINAME]... [--confirm]\n"
      "                 [--update [--input ORDNER]]\n"
      "\n"
      "Rendert ohne Fenster, mit denselben Einstellungen und demselben Ablauf wie Miravel.\n"
      "\n"
      "Einstellungen:\n"
      "  --settings DATEI       Einstellungen aus DATEI (Format von settings.json) statt aus der\n"
      "                         Einstellungsdatei des Fensters (~/.config/Miravel/settings.json).\n"
      "                         Die Einstellungsdatei wird nie geschrieben.\n"
      "  --input ORDNER         Input-Ordner mit den Videos (oder Bildern beim Foto-Morphing).\n"
      "  --output DATEI         Output-Datei (MP4).\n"
      "  --set SCHLÜSSEL=WERT   Setzt ein Feld der Einstellungsdatei, zum Beispiel --set fps=25,\n"
      "                         --set removeAudio=false oder --set \"sortMode=Alter in Wochen "
      "aufsteigend\".\n"
      "                         WERT gilt als JSON, wenn er eine Zahl, true, false oder null ist,\n"
      "                         sonst als Text. Zahlen gelten nur in den Bereichen und Schritten,\n"
      "                         die auch das Fenster anbietet (zum Beispiel fps 1 bis 120).\n"
      "\n"
      "Projekt (Review):\n"
      "  --project DATEI        Lädt eine Projektdatei (*.miravel-project.json) und rendert die\n"
      "                         geänderten Clips neu. Output und Input folgen dem Projekt.\n"
      "  --segment N=SEKUNDEN   Verschiebt den Ausschnitt von Clip N auf den Start SEKUNDEN.\n"
      "  --variant N=DATEINAME  Wechselt Clip N auf die Variante mit diesem Dateinamen.\n"
      "  --confirm              Löscht nach Erfolg den Render-Cache des Projekts.\n"
      "  --update               Übernimmt vor dem Rendern die neuen Videos aus dem Input-Ordner\n"
      "                         des Projekts (oder aus --input ORDNER) und entfernt Clips, deren\n"
      "                         Quelle fehlt; gerendert werden nur neue und geänderte Clips.\n"
      "\n"
      "  --help                 Zeigt diese Hilfe.\n"
      "  --version              Zeigt die Version.\n"
      "\n"
      "Jede Log-Zeile erscheint auf der Standardausgabe, der Fortschritt auf einem Terminal in\n"
      "der Standardfehlerausgabe. Ctrl+C bricht das Rendern ab, ebenso SIGTERM, SIGHUP (Terminal\n"
      "geschlossen, Verbindung getrennt) und SIGQUIT: laufende ffmpeg-Prozesse werden beendet\n"
      "und der Arbeitsordner wird entfernt.\n"
      "\n"
      "Exit-Status: 0 fertig, 1 Rendern fehlgeschlagen, 2 falscher Aufruf; abgebrochen durch ein\n"
      "Signal: 130 (SIGINT, Ctrl+C), 143 (SIGTERM), 129 (SIGHUP), 131 (SIGQUIT).\n");
}
