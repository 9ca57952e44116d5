#include "platform/KeyframeIndex.h"

#include "platform/FFmpegHandles.h"
#include "platform/LibraryLog.h"

#include <QFile>

std::vector<double> indexedKeyframeTimes(const QString &path) {
  silenceLibraryLog();
  AVFormatContext *rawFormat = avformat_alloc_context();
  if (rawFormat == nullptr) {
    return {};
  }
  // As when grabbing frames: the "file:" prefix keeps any name a file name, and the whitelist
  // keeps a playlist disguised as a video from reaching other files.
  rawFormat->protocol_whitelist = av_strdup("file");
  const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
  if (avformat_open_input(&rawFormat, url.constData(), nullptr, nullptr) < 0) {
    return {}; // avformat_open_input frees the context on failure
  }
  const FormatContextPointer format(rawFormat);
  const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (streamIndex < 0) {
    return {};
  }
  AVStream *stream = format->streams[streamIndex];
  std::vector<double> times;
  const int entryCount = avformat_index_get_entries_count(stream);
  for (int index = 0; index < entryCount; ++index) {
    const AVIndexEntry *entry = avformat_index_get_entry(stream, index);
    if (entry != nullptr && (entry->flags & AVINDEX_KEYFRAME) != 0) {
      times.push_back(double(entry->timestamp) * av_q2d(stream->time_base));
    }
  }
  return times;
}
