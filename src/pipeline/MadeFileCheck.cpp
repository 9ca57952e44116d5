#include "pipeline/MadeFileCheck.h"

#include "tools/NumberFormat.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// How much of the file's end is decoded, in seconds.
constexpr double decodedTailSeconds = 1.0;

ProcessResult runProbe(JobContext &context, const QString &ffprobe, const QStringList &arguments) {
  const ProcessResult result =
      context.service().run(ffprobe, arguments, std::nullopt, {}, context.cancellation());
  context.checkCancellation();
  return result;
}

double numberText(const QString &text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0;
}

double numberField(const QJsonObject &object, const QString &key) {
  return numberText(object.value(key).toString());
}

// The streams and packet counts of the whole file, from its packets alone.
struct PacketCounts {
  int videoStreams = 0;
  VideoDimensions size;
  std::int64_t videoPackets = 0;
  std::optional<AudioStreamFacts> sound;
};

std::optional<PacketCounts> countPackets(JobContext &context, const QString &ffprobe,
                                         const QString &file) {
  const ProcessResult result = runProbe(
      context, ffprobe,
      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
       QStringLiteral("-show_entries"),
       QStringLiteral("stream=codec_type,width,height,nb_read_packets,sample_rate,channels"),
       QStringLiteral("-of"), QStringLiteral("json"), file});
  if (result.exitCode != 0) {
    return std::nullopt;
  }
  // Complaints about a file cut short share the pipe with the JSON; the packets read tell it.
  const qsizetype begin = result.output.indexOf(QLatin1Char('{'));
  const qsizetype end = result.output.lastIndexOf(QLatin1Char('}'));
  if (begin < 0 || end < begin) {
    return std::nullopt;
  }
  const QJsonDocument document =
      QJsonDocument::fromJson(result.output.mid(begin, end - begin + 1).toUtf8());
  if (!document.isObject()) {
    return std::nullopt;
  }
  PacketCounts counts;
  for (const QJsonValue &value : document.object().value(QStringLiteral("streams")).toArray()) {
    const QJsonObject stream = value.toObject();
    const QString type = stream.value(QStringLiteral("codec_type")).toString();
    if (type == QLatin1String("video")) {
      if (++counts.videoStreams == 1) {
        counts.size = {stream.value(QStringLiteral("width")).toInteger(),
                       stream.value(QStringLiteral("height")).toInteger()};
        counts.videoPackets = std::int64_t(numberField(stream, QStringLiteral("nb_read_packets")));
      }
    } else if (type == QLatin1String("audio") && !counts.sound) {
      counts.sound =
          AudioStreamFacts{std::int64_t(numberField(stream, QStringLiteral("sample_rate"))),
                           stream.value(QStringLiteral("channels")).toInteger()};
    }
  }
  return counts;
}

// What decoding the file's last second found.
struct DecodedTail {
  // The first line that is not a packet or frame: the decoder's or demuxer's complaint.
  std::optional<QString> complaint;
  std::optional<double> lastPictureFrame;
  std::optional<double> lastPicturePacket;
  std::optional<double> pictureEnd;
  std::optional<double> soundEnd;
};

void raise(std::optional<double> &value, double candidate) {
  value = std::max(value.value_or(candidate), candidate);
}

DecodedTail decodeTail(JobContext &context, const QString &ffprobe, const QString &file,
                       double fromSeconds) {
  const ProcessResult result = runProbe(
      context, ffprobe,
      // ffprobe decodes on one thread unless told; the tail is the check's dearest part.
      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-threads"),
       QStringLiteral("0"), QStringLiteral("-read_intervals"),
       ffmpegNumber(std::max(fromSeconds, 0.0)) + QLatin1Char('%'), QStringLiteral("-show_entries"),
       QStringLiteral("packet=codec_type,pts_time,duration_time:frame=media_type,"
                      "best_effort_timestamp_time"),
       QStringLiteral("-of"), QStringLiteral("csv"), file});
  DecodedTail tail;
  for (const QString &line : result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.trimmed().split(QLatin1Char(','));
    const bool packet = fields.size() >= 4 && fields[0] == QLatin1String("packet");
    const bool frame = fields.size() >= 3 && fields[0] == QLatin1String("frame");
    if (!packet && !frame) {
      if (!line.trimmed().isEmpty()) {
        tail.complaint = tail.complaint.value_or(line.trimmed());
      }
      continue;
    }
    // A packet or frame without a time stamp says nothing about where the file ends.
    if (fields[2] == QLatin1String("N/A")) {
      continue;
    }
    const double at = numberText(fields[2]);
    const bool picture = fields[1] == QLatin1String("video");
    const bool sound = fields[1] == QLatin1String("audio");
    if (frame && picture) {
      raise(tail.lastPictureFrame, at);
    } else if (packet && picture) {
      raise(tail.lastPicturePacket, at);
      raise(tail.pictureEnd, at + numberText(fields[3]));
    } else if (packet && sound) {
      raise(tail.soundEnd, at + numberText(fields[3]));
    }
  }
  if (result.exitCode != 0 && !tail.complaint) {
    tail.complaint = QStringLiteral("ffprobe endete mit %1").arg(result.exitCode);
  }
  return tail;
}

} // namespace

MadeFileFaultCheck madeFileFaultCheck(const QString &ffprobe) {
  return [ffprobe](JobContext &context, const QString &file, const MadeFilePlan &plan) {
    return checkMadeFile(context, ffprobe, file, plan).fault;
  };
}

MadeFileVerdict checkMadeFile(JobContext &context, const QString &ffprobe, const QString &file,
                              const MadeFilePlan &plan) {
  const QString path = QFileInfo(file).absoluteFilePath();
  const std::optional<PacketCounts> counts = countPackets(context, ffprobe, path);
  if (!counts) {
    return {QStringLiteral("Sie lässt sich nicht öffnen."), std::nullopt};
  }
  MadeFileVerdict verdict{std::nullopt, counts->sound};
  if (counts->videoStreams != 1) {
    verdict.fault = QStringLiteral("Sie hat %1 statt einer Videospur.").arg(counts->videoStreams);
    return verdict;
  }
  if (counts->size != plan.size) {
    verdict.fault = QStringLiteral("Ihr Bild ist %1x%2 statt %3x%4 Pixel groß.")
                        .arg(counts->size.width)
                        .arg(counts->size.height)
                        .arg(plan.size.width)
                        .arg(plan.size.height);
    return verdict;
  }
  if (std::abs(counts->videoPackets - plan.frames) > plan.frameSlack) {
    verdict.fault =
        QStringLiteral("Sie hat %1 statt %2 Bilder.").arg(counts->videoPackets).arg(plan.frames);
    return verdict;
  }
  const double frameSeconds = 1.0 / double(std::max<std::int64_t>(1, plan.fps));
  const DecodedTail tail = decodeTail(
      context, ffprobe, path, double(counts->videoPackets) * frameSeconds - decodedTailSeconds);
  if (tail.complaint) {
    verdict.fault = QStringLiteral("Ihr Ende lässt sich nicht dekodieren: ") + *tail.complaint;
  } else if (!tail.lastPictureFrame || !tail.lastPicturePacket ||
             *tail.lastPictureFrame + 1e-3 < *tail.lastPicturePacket) {
    verdict.fault = QStringLiteral("Ihr letztes Bild lässt sich nicht dekodieren.");
  } else if (counts->sound && !tail.soundEnd) {
    verdict.fault = QStringLiteral("Ihr Ton endet mehr als eine Sekunde vor dem Bild.");
  } else if (counts->sound && tail.pictureEnd &&
             // Printed times are rounded to microseconds; that must not count against the frame.
             std::abs(*tail.soundEnd - *tail.pictureEnd) > frameSeconds + 1e-3) {
    verdict.fault = QStringLiteral("Ihr Ton endet bei %1 statt bei %2.")
                        .arg(germanSeconds(*tail.soundEnd), germanSeconds(*tail.pictureEnd));
  }
  return verdict;
}
