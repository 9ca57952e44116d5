/*
 * Builds photos with known metadata. exifBlock turns a sample into bytes through libexif;
 * jpegWithExif splices them into a JPEG that Qt has encoded, and heicWithExif gives them to
 * writeHeic, which encodes with libheif. heicWithTransform uses the same writer without Exif.
 * Objects of the C libraries are held by smart pointers with the matching release function, and
 * failed steps are reported as test failures without stopping the function, except for a missing
 * HEVC encoder, which gives an empty result.
 */
#include "support/PhotoSamples.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTransform>

#include <gtest/gtest.h>

#include <libexif/exif-data.h>
#include <libheif/heif.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace PhotoSamples {

namespace {

// Fills in the entry by hand, because the size of a text entry depends on the text.
void setAscii(ExifData *data, ExifIfd ifd, ExifTag tag, const QString &text) {
  ExifEntry *entry = exif_entry_new();
  exif_content_add_entry(data->ifd[ifd], entry);
  const QByteArray bytes = text.toLatin1();
  entry->tag = tag;
  entry->format = EXIF_FORMAT_ASCII;
  // Exif text ends with a zero byte that counts as a component: the 19 characters of "2019:03:12
  // 18:04:55" give 20. calloc has already set that last byte, so only the text is copied.
  entry->components = unsigned(bytes.size() + 1);
  entry->size = entry->components;
  // libexif frees the entry's data with its own allocator, the C one by default.
  entry->data = static_cast<unsigned char *>(std::calloc(entry->size, 1));
  std::memcpy(entry->data, bytes.constData(), std::size_t(bytes.size()));
  // The directory holds its own reference since exif_content_add_entry; this gives back only the
  // one from exif_entry_new.
  exif_entry_unref(entry);
}

} // namespace

QByteArray exifBlock(const ExifSample &sample) {
  const std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(exif_data_new(),
                                                                   exif_data_unref);
  // Set before any entry is made, and the same order is used to write the orientation below. If
  // the two differed, the number's bytes would be read back swapped.
  exif_data_set_byte_order(data.get(), EXIF_BYTE_ORDER_MOTOROLA);
  if (sample.orientation) {
    ExifEntry *entry = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
    // Works only on an entry that already belongs to a directory, so it comes after the add. It
    // allocates the data that exif_set_short then writes to.
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_MOTOROLA, ExifShort(*sample.orientation));
    exif_entry_unref(entry);
  }
  if (sample.dateTimeOriginal) {
    setAscii(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, *sample.dateTimeOriginal);
  }
  if (sample.offsetTimeOriginal) {
    setAscii(data.get(), EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_ORIGINAL, *sample.offsetTimeOriginal);
  }
  unsigned char *bytes = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data.get(), &bytes, &size);
  // QByteArray copies the bytes here, so the buffer from libexif can be freed on the next line.
  const QByteArray block(reinterpret_cast<const char *>(bytes), qsizetype(size));
  std::free(bytes);
  return block;
}

QString jpegWithExif(const QImage &image, const QString &path, const ExifSample &sample) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(QImageWriter(&buffer, "jpeg").write(image));
  const QByteArray block = exifBlock(sample);
  // The length field counts its own two bytes but not the ffe1 marker, and is stored high byte
  // first. A block of 300 bytes gives 302, written as 01 2e. Two bytes hold 65535 at most, so the
  // block may have no more than 65533.
  const qsizetype segmentLength = block.size() + 2;
  QByteArray segment = QByteArray::fromHex("ffe1");
  segment.append(char(segmentLength >> 8)).append(char(segmentLength & 0xff)).append(block);
  // Right after the start-of-image marker, where cameras put it.
  jpeg.insert(2, segment);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(jpeg);
  return path;
}

namespace {

// `image` as a HEIC at `path` with `orientation` (Exif's 1 to 8) as HEIF's transform and, where
// given, `exif` as its Exif item; none when this libheif has no HEVC encoder.
std::optional<QString> writeHeic(const QImage &image, const QString &path, int orientation,
                                 const std::optional<QByteArray> &exif) {
  const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(),
                                                                            heif_context_free);
  heif_encoder *rawEncoder = nullptr;
  // Asked first, so that without an encoder the function returns before it has created a picture
  // or a file.
  if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code !=
      heif_error_Ok) {
    return std::nullopt;
  }
  // Each raw pointer gets its owner as soon as it is known. Owners are destroyed in reverse order,
  // so the context, declared first, is released last.
  const std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(
      rawEncoder, heif_encoder_release);
  heif_encoder_set_lossy_quality(encoder.get(), 95);
  heif_image *rawPicture = nullptr;
  EXPECT_EQ(heif_image_create(image.width(), image.height(), heif_colorspace_RGB,
                              heif_chroma_interleaved_RGB, &rawPicture)
                .code,
            heif_error_Ok);
  const std::unique_ptr<heif_image, decltype(&heif_image_release)> picture(rawPicture,
                                                                           heif_image_release);
  heif_image_add_plane(picture.get(), heif_channel_interleaved, image.width(), image.height(), 8);
  int stride = 0;
  std::uint8_t *plane = heif_image_get_plane(picture.get(), heif_channel_interleaved, &stride);
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < rgb.height(); ++y) {
    // Rows are copied one by one because both sides may pad them differently: QImage aligns rows
    // to 4 bytes, so 5 pixels take 16 bytes and not 15, and libheif reports its own stride.
    std::memcpy(plane + std::ptrdiff_t(y) * stride, rgb.constScanLine(y),
                std::size_t(rgb.width()) * 3);
  }
  // HEIF stores the turn as its own transform boxes, which the writer makes from the orientation.
  const std::unique_ptr<heif_encoding_options, decltype(&heif_encoding_options_free)> options(
      heif_encoding_options_alloc(), heif_encoding_options_free);
  // The cast works because heif_orientation numbers its values 1 to 8 as Exif does.
  options->image_orientation = heif_orientation(orientation);
  heif_image_handle *rawHandle = nullptr;
  EXPECT_EQ(heif_context_encode_image(context.get(), picture.get(), encoder.get(), options.get(),
                                      &rawHandle)
                .code,
            heif_error_Ok);
  const std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(
      rawHandle, heif_image_handle_release);
  // Exif is attached to an encoded image through its handle, so this has to follow the encoding
  // and precede the writing of the file.
  if (exif) {
    EXPECT_EQ(heif_context_add_exif_metadata(context.get(), handle.get(), exif->constData(),
                                             int(exif->size()))
                  .code,
              heif_error_Ok);
  }
  EXPECT_EQ(heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code,
            heif_error_Ok);
  return path;
}

} // namespace

std::optional<QString> heicWithExif(const QImage &image, const QString &path,
                                    const ExifSample &sample) {
  // The orientation goes into the file twice, as transform and in the Exif block. Without one the
  // transform is 1, no turn, and the Exif block has no orientation entry.
  return writeHeic(image, path, sample.orientation.value_or(1), exifBlock(sample));
}

std::optional<QString> heicWithTransform(const QImage &image, const QString &path,
                                         int orientation) {
  // Passing no block at all, instead of an empty one, is what leaves out the Exif item.
  return writeHeic(image, path, orientation, std::nullopt);
}

QImage storedSideways(const QImage &upright) {
  // Positive angles turn clockwise in Qt's image coordinates, so -90 turns left: 300 x 400 becomes
  // 400 x 300, which a clockwise quarter turn sets upright again.
  return upright.transformed(QTransform().rotate(-90));
}

} // namespace PhotoSamples
