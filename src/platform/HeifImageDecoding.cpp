/*
 * Reads HEIC/HEIF files through libheif and hands back Qt values: the decoded picture, its size,
 * or its Exif block. Each of the three public functions opens the file afresh through
 * openPrimaryImage, so no state is shared between calls. Every libheif object goes straight into a
 * smart pointer, so the early returns on failure release whatever was already acquired, and
 * failure reaches the caller as an empty value.
 */
#include "platform/HeifImageDecoding.h"

#include <QFile>

#include <libheif/heif.h>

#include <memory>

namespace {

struct ContextDeleter {
  void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

using ContextPointer = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePointer = std::unique_ptr<heif_image_handle, HandleDeleter>;
using ImagePointer = std::unique_ptr<heif_image, ImageDeleter>;
using OptionsPointer = std::unique_ptr<heif_decoding_options, OptionsDeleter>;

bool succeeded(const heif_error &error) {
  return error.code == heif_error_Ok;
}

// The file's context and its primary image's handle; both empty when the file cannot be read.
struct PrimaryImage {
  // Members are destroyed in reverse order, so the handle is released before the context it came
  // from.
  ContextPointer context;
  HandlePointer handle;
};

PrimaryImage openPrimaryImage(const QString &path) {
  ContextPointer context(heif_context_alloc());
  if (!context) {
    return {};
  }
  const QByteArray encodedPath = QFile::encodeName(path);
  if (!succeeded(heif_context_read_from_file(context.get(), encodedPath.constData(), nullptr))) {
    return {};
  }
  heif_image_handle *rawHandle = nullptr;
  if (!succeeded(heif_context_get_primary_image_handle(context.get(), &rawHandle))) {
    return {};
  }
  return {std::move(context), HandlePointer(rawHandle)};
}

} // namespace

QImage decodeHeifImage(const QString &path) {
  const PrimaryImage primary = openPrimaryImage(path);
  if (!primary.handle) {
    return {};
  }
  const HandlePointer &handle = primary.handle;

  const OptionsPointer options(heif_decoding_options_alloc());
  if (!options) {
    return {};
  }
  // Zero keeps the file's rotation and mirroring applied, so the pixels arrive upright and callers
  // must not turn them again.
  options->ignore_transformations = 0;
  // Deeper pictures are reduced to 8 bits per channel, which the RGBA8888 wrapper below relies on.
  options->convert_hdr_to_8bit = 1;
  heif_image *rawImage = nullptr;
  if (!succeeded(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                                   heif_chroma_interleaved_RGBA, options.get()))) {
    return {};
  }
  const ImagePointer image(rawImage);

  // Rows may be padded beyond width * 4 bytes, so the stride libheif reports goes to QImage along
  // with the size.
  int stride = 0;
  const uint8_t *pixels =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (pixels == nullptr || width <= 0 || height <= 0) {
    return {};
  }
  // The wrapper only borrows libheif's buffer, which goes away with `image`: copy it out.
  return QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
}

std::optional<QSize> heifImageSize(const QString &path) {
  const PrimaryImage primary = openPrimaryImage(path);
  if (!primary.handle) {
    return std::nullopt;
  }
  return QSize(heif_image_handle_get_width(primary.handle.get()),
               heif_image_handle_get_height(primary.handle.get()));
}

QByteArray heifExifBlock(const QString &path) {
  const PrimaryImage primary = openPrimaryImage(path);
  if (!primary.handle) {
    return {};
  }
  heif_item_id exifId = 0;
  // Room for one ID is offered, so only the first Exif block is considered; a count below 1 means
  // there is none.
  if (heif_image_handle_get_list_of_metadata_block_IDs(primary.handle.get(), "Exif", &exifId, 1) <
      1) {
    return {};
  }
  QByteArray block(qsizetype(heif_image_handle_get_metadata_size(primary.handle.get(), exifId)),
                   Qt::Uninitialized);
  if (!succeeded(heif_image_handle_get_metadata(primary.handle.get(), exifId, block.data()))) {
    return {};
  }
  // HEIF's Exif item starts with the big-endian offset from its end to the TIFF header.
  constexpr qsizetype offsetBytes = 4;
  if (block.size() < offsetBytes) {
    return {};
  }
  const auto byteAt = [&block](qsizetype i) { return quint32(quint8(block[i])); };
  // The cast through quint8 keeps bytes from 0x80 up from being sign-extended. Bytes 00 00 00 06
  // give 6, so the TIFF data starts at 4 + 6 = 10.
  const quint32 headerOffset = byteAt(0) << 24 | byteAt(1) << 16 | byteAt(2) << 8 | byteAt(3);
  // The size check above keeps this subtraction from going negative. In a 20-byte block, an offset
  // of 17 is refused because only 16 bytes follow the offset field.
  if (headerOffset > quint32(block.size() - offsetBytes)) {
    return {};
  }
  // The explicit length 6 keeps both zero bytes; without it the literal would end after "Exif".
  return QByteArray("Exif\0\0", 6) + block.mid(offsetBytes + qsizetype(headerOffset));
}
