/*
 * Reads a photo's capture time and its UTC offset from Exif data with libexif, as text and without
 * checking the format. Both entry points end in tagsOf. A block in memory is parsed directly; a
 * path is first sorted into HEIF, whose extracted block takes the in-memory route, JPEG, which
 * libexif opens itself, or anything else, which gives empty tags.
 */
#include "platform/ExifCaptureTags.h"

#include "platform/HeifImageDecoding.h"
#include "platform/UprightImage.h"

#include <QFile>
#include <QFileInfo>

#include <libexif/exif-data.h>

#include <memory>

namespace {

struct ExifDataDeleter {
  void operator()(ExifData *data) const { exif_data_unref(data); }
};
using ExifDataPointer = std::unique_ptr<ExifData, ExifDataDeleter>;

// An ASCII entry of the Exif sub-IFD as written, without its closing zero; none when absent or
// empty.
std::optional<QString> asciiEntry(ExifData *data, ExifTag tag) {
  ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], tag);
  if (entry == nullptr || entry->format != EXIF_FORMAT_ASCII || entry->data == nullptr) {
    return std::nullopt;
  }
  // The stored size may count the closing zero, so the text is cut at the first zero: 20 bytes
  // holding "2024:05:01 10:00:00" and a zero give 19 characters. A field of blanks trims to
  // nothing and counts as absent.
  const QString text =
      QString::fromLatin1(reinterpret_cast<const char *>(entry->data), qsizetype(entry->size))
          .section(QChar(0), 0, 0)
          .trimmed();
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

ExifCaptureTags tagsOf(ExifData *data) {
  if (data == nullptr) {
    return {};
  }
  return {asciiEntry(data, EXIF_TAG_DATE_TIME_ORIGINAL),
          asciiEntry(data, EXIF_TAG_OFFSET_TIME_ORIGINAL)};
}

// Goes by the file name alone, in any letter case.
bool isJpegFile(const QString &path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  return extension == QLatin1String("jpg") || extension == QLatin1String("jpeg");
}

} // namespace

ExifCaptureTags exifCaptureTags(const QByteArray &exifBlock) {
  if (exifBlock.isEmpty()) {
    return {};
  }
  const ExifDataPointer data(exif_data_new_from_data(
      reinterpret_cast<const unsigned char *>(exifBlock.constData()), unsigned(exifBlock.size())));
  return tagsOf(data.get());
}

ExifCaptureTags exifCaptureTagsOfFile(const QString &path) {
  if (isHeifFile(path)) {
    return exifCaptureTags(heifExifBlock(path));
  }
  if (!isJpegFile(path)) {
    return {};
  }
  const QByteArray encodedPath = QFile::encodeName(path);
  const ExifDataPointer data(exif_data_new_from_file(encodedPath.constData()));
  return tagsOf(data.get());
}
