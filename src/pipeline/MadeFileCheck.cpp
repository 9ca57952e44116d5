#include "pipeline/MadeFileCheck.h"

#include "tools/NumberFormat.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// How much of the file's end is decoded, in seconds.
constexpr double decodedTailSeconds = 1.0;

// Up to this planned length, in seconds, a file is read and decoded whole in one run. A made file
// has key frames only at its start and at its fades, and the tail's decoding starts at the key
// frame before it: for a clip or piece of a few seconds it decodes nearly the whole file anyway,
// and a second ffprobe costs about as much as decoding half a second of a 1080p picture.
constexpr double wholeReadSeconds = 3.0;

const QString streamEntries =
    QStringLiteral("stream=codec_type,width,height,nb_read_packets,sample_rate,channels");
const QString tailEntries = QStringLiteral(
    "packet=codec_type,pts_time,duration_time:frame=media_type,best_effort_timestamp_time");

// How the check decodes: whether each frame decodes is all it asks. One thread, since more only
// decode ahead beside the render's other children at the cost of starting them (-threads 0 cost a
// 1080p tail 0.24-0.28 CPU-s against 0.16-0.22); no deblocking, which smooths the decoded picture
// after the bitstream was read and found whole (a fifth of a clip's decoding).
QStringList decodingOptions() {
  return {QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-skip_loop_filter"),
          QStringLiteral("all")};
}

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

// The streams and packet counts of the whole file, from its packets alone.
struct PacketCounts {
  int videoStreams = 0;
  VideoDimensions size;
  std::int64_t videoPackets = 0;
  std::optional<AudioStreamFacts> sound;
};

// What decoding the file's last second found.
struct DecodedTail {
  // The first line that is not a stream, packet or frame: the decoder's or demuxer's complaint.
  std::optional<QString> complaint;
  std::optional<double> lastPictureFrame;
  std::optional<double> lastPicturePacket;
  std::optional<double> pictureEnd;
  std::optional<double> soundEnd;
};

// What one ffprobe run wrote in its compact form ("section|key=value|..." per line): the streams
// it counted, and the packets and frames it read.
struct ProbeReading {
  PacketCounts counts;
  DecodedTail tail;
};

void raise(std::optional<double> &value, double candidate) {
  value = std::max(value.value_or(candidate), candidate);
}

void readStream(const QHash<QString, QString> &fields, PacketCounts &counts) {
  const QString type = fields.value(QStringLiteral("codec_type"));
  if (type == QLatin1String("video")) {
    if (++counts.videoStreams == 1) {
      counts.size = {fields.value(QStringLiteral("width")).toLongLong(),
                     fields.value(QStringLiteral("height")).toLongLong()};
      counts.videoPackets =
          std::int64_t(numberText(fields.value(QStringLiteral("nb_read_packets"))));
    }
  } else if (type == QLatin1String("audio") && !counts.sound) {
    counts.sound =
        AudioStreamFacts{std::int64_t(numberText(fields.value(QStringLiteral("sample_rate")))),
                         fields.value(QStringLiteral("channels")).toLongLong()};
  }
}

// The time stamp in `key`; none for a packet or frame without one, which says nothing about where
// the file ends.
std::optional<double> timeField(const QHash<QString, QString> &fields, const QString &key) {
  const QString text = fields.value(key);
  if (text.isEmpty() || text == QLatin1String("N/A")) {
    return std::nullopt;
  }
  return numberText(text);
}

void readPacket(const QHash<QString, QString> &fields, DecodedTail &tail) {
  const std::optional<double> at = timeField(fields, QStringLiteral("pts_time"));
  if (!at) {
    return;
  }
  const double end = *at + numberText(fields.value(QStringLiteral("duration_time")));
  const QString type = fields.value(QStringLiteral("codec_type"));
  if (type == QLatin1String("video")) {
    raise(tail.lastPicturePacket, *at);
    raise(tail.pictureEnd, end);
  } else if (type == QLatin1String("audio")) {
    raise(tail.soundEnd, end);
  }
}

void readFrame(const QHash<QString, QString> &fields, DecodedTail &tail) {
  const std::optional<double> at = timeField(fields, QStringLiteral("best_effort_timestamp_time"));
  if (at && fields.value(QStringLiteral("media_type")) == QLatin1String("video")) {
    raise(tail.lastPictureFrame, *at);
  }
}

// Takes in one stream, packet or frame; false for a line of another section.
bool readSection(const QString &section, const QHash<QString, QString> &fields,
                 ProbeReading &reading) {
  if (section == QLatin1String("stream")) {
    readStream(fields, reading.counts);
  } else if (section == QLatin1String("packet")) {
    readPacket(fields, reading.tail);
  } else if (section == QLatin1String("frame")) {
    readFrame(fields, reading.tail);
  } else {
    return false;
  }
  return true;
}

ProbeReading readProbeOutput(const QString &output) {
  ProbeReading reading;
  for (const QString &line : output.split(QLatin1Char('\n'))) {
    const QString text = line.trimmed();
    if (text.isEmpty()) {
      continue;
    }
    const QStringList parts = text.split(QLatin1Char('|'));
    QHash<QString, QString> fields;
    for (qsizetype i = 1; i < parts.size(); ++i) {
      const qsizetype equals = parts[i].indexOf(QLatin1Char('='));
      if (equals > 0) {
        fields.insert(parts[i].left(equals), parts[i].mid(equals + 1));
      }
    }
    if (fields.isEmpty() || !readSection(parts.first(), fields, reading)) {
      reading.tail.complaint = reading.tail.complaint.value_or(text);
    }
  }
  return reading;
}

// Counts the packets of every stream without decoding; none when the file does not open.
std::optional<PacketCounts> countPackets(JobContext &context, const QString &ffprobe,
                                         const QString &file) {
  const ProcessResult result =
      runProbe(context, ffprobe,
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                QStringLiteral("-show_entries"), streamEntries, QStringLiteral("-of"),
                QStringLiteral("compact"), file});
  if (result.exitCode != 0) {
    return std::nullopt;
  }
  // Complaints about a file cut short share the pipe with the counts; the packets read tell it.
  return readProbeOutput(result.output).counts;
}

// Decodes the file from `fromSeconds` on.
DecodedTail decodeTail(JobContext &context, const QString &ffprobe, const QString &file,
                       double fromSeconds) {
  const ProcessResult result =
      runProbe(context, ffprobe,
               QStringList{QStringLiteral("-v"), QStringLiteral("error")} + decodingOptions() +
                   QStringList{QStringLiteral("-read_intervals"),
                               ffmpegNumber(std::max(fromSeconds, 0.0)) + QLatin1Char('%'),
                               QStringLiteral("-show_entries"), tailEntries, QStringLiteral("-of"),
                               QStringLiteral("compact"), file});
  DecodedTail tail = readProbeOutput(result.output).tail;
  if (result.exitCode != 0 && !tail.complaint) {
    tail.complaint = QStringLiteral("ffprobe endete mit %1").arg(result.exitCode);
  }
  return tail;
}

// Counts and decodes the whole file in one run; none when the file does not open.
std::optional<ProbeReading> readWhole(JobContext &context, const QString &ffprobe,
                                      const QString &file) {
  const ProcessResult result =
      runProbe(context, ffprobe,
               QStringList{QStringLiteral("-v"), QStringLiteral("error")} + decodingOptions() +
                   QStringList{QStringLiteral("-count_packets"), QStringLiteral("-show_entries"),
                               streamEntries + QLatin1Char(':') + tailEntries,
                               QStringLiteral("-of"), QStringLiteral("compact"), file});
  if (result.exitCode != 0) {
    return std::nullopt;
  }
  return readProbeOutput(result.output);
}

// Why the streams and packet counts are not the plan's, in German; none when they are.
std::optional<QString> countFault(const PacketCounts &counts, const MadeFilePlan &plan) {
  if (counts.videoStreams != 1) {
    return QStringLiteral("Sie hat %1 statt einer Videospur.").arg(counts.videoStreams);
  }
  if (counts.size != plan.size) {
    return QStringLiteral("Ihr Bild ist %1x%2 statt %3x%4 Pixel groß.")
        .arg(counts.size.width)
        .arg(counts.size.height)
        .arg(plan.size.width)
        .arg(plan.size.height);
  }
  if (std::abs(counts.videoPackets - plan.frames) > plan.frameSlack) {
    return QStringLiteral("Sie hat %1 statt %2 Bilder.").arg(counts.videoPackets).arg(plan.frames);
  }
  return std::nullopt;
}

// Why the decoded end is not a whole file's, in German; none when it is.
std::optional<QString> tailFault(const DecodedTail &tail, bool hasSound, double frameSeconds) {
  if (tail.complaint) {
    return QStringLiteral("Ihr Ende lässt sich nicht dekodieren: ") + *tail.complaint;
  }
  if (!tail.lastPictureFrame || !tail.lastPicturePacket ||
      *tail.lastPictureFrame + 1e-3 < *tail.lastPicturePacket) {
    return QStringLiteral("Ihr letztes Bild lässt sich nicht dekodieren.");
  }
  if (hasSound && !tail.soundEnd) {
    return QStringLiteral("Ihr Ton endet mehr als eine Sekunde vor dem Bild.");
  }
  // Printed times are rounded to microseconds; that must not count against the frame.
  if (hasSound && tail.pictureEnd &&
      std::abs(*tail.soundEnd - *tail.pictureEnd) > frameSeconds + 1e-3) {
    return QStringLiteral("Ihr Ton endet bei %1 statt bei %2.")
        .arg(germanSeconds(*tail.soundEnd), germanSeconds(*tail.pictureEnd));
  }
  return std::nullopt;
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
  const double frameSeconds = 1.0 / double(std::max<std::int64_t>(1, plan.fps));
  const bool readsWhole = double(plan.frames) <= wholeReadSeconds * double(plan.fps);
  std::optional<ProbeReading> reading;
  if (readsWhole) {
    reading = readWhole(context, ffprobe, path);
  } else if (const std::optional<PacketCounts> counts = countPackets(context, ffprobe, path)) {
    reading = ProbeReading{*counts, {}};
  }
  if (!reading) {
    return {QStringLiteral("Sie lässt sich nicht öffnen."), std::nullopt};
  }
  const PacketCounts &counts = reading->counts;
  MadeFileVerdict verdict{countFault(counts, plan), counts.sound};
  if (verdict.fault) {
    return verdict;
  }
  if (!readsWhole) {
    reading->tail = decodeTail(context, ffprobe, path,
                               double(counts.videoPackets) * frameSeconds - decodedTailSeconds);
  }
  verdict.fault = tailFault(reading->tail, counts.sound.has_value(), frameSeconds);
  return verdict;
}
