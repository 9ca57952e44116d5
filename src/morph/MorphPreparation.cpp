/*
 * Brings photos of different sizes onto one common canvas, together with the control points that
 * the morph mesh is built on. Each image is loaded, searched for its main face, and drawn with a
 * transform derived from that face or, without one, from the image size alone. The work per image
 * runs as a batch job, while results and progress reports are handled in path order.
 */
#include "morph/MorphPreparation.h"

#include "morph/MorphAlignment.h"
#include "morph/MorphFaceChoice.h"
#include "morph/MorphImageLoading.h"
#include "platform/FaceDetector.h"
#include "tools/IndexOrderedBatch.h"

#include <QFileInfo>

namespace PhotoMorphRenderer {

namespace {

PreparedMorphImage prepareImage(const QString &path, VideoDimensions canvas,
                                double targetFaceHeightRatio) {
  const QImage image = loadImage(path);
  const std::optional<std::vector<QPointF>> landmarks = detectLandmarks(image);
  // Without a face the image still takes part: it is fitted whole, morphPoints gets no landmarks,
  // and the flag false tells later steps so.
  if (!landmarks) {
    return {drawNormalized(image, canvas, wholeImageFitTransform(image.size(), canvas)),
            morphPoints(std::nullopt, canvas), false};
  }
  const QTransform transform = faceAlignmentTransform(*landmarks, canvas, targetFaceHeightRatio);
  // The landmarks are in pixels of the source image, so they go through the same transform as the
  // picture. Otherwise the mesh points would not lie on the features drawn on the canvas.
  std::vector<QPointF> moved;
  moved.reserve(landmarks->size());
  for (const QPointF &point : *landmarks) {
    moved.push_back(transform.map(point));
  }
  return {drawNormalized(image, canvas, transform), morphPoints(moved, canvas), true};
}

} // namespace

std::optional<std::vector<QPointF>> detectLandmarks(const QImage &image) {
  // Every face needs both eyes among its control points, open or not, or the points of two faces
  // would no longer correspond. The detector reports normalised coordinates, so it may look at a
  // smaller copy: a 12-megapixel photo otherwise costs over a second, and faces in photos are far
  // larger than it needs.
  constexpr int detectionSizeLimit = 2048;
  // A 4000 x 3000 photo is searched as 2048 x 1536, while smaller ones are searched as they are.
  // The full image.size() is passed on below, so the points come out in pixels of the original and
  // not of the copy.
  const QImage &searched = image.width() > detectionSizeLimit || image.height() > detectionSizeLimit
                               ? image.scaled(detectionSizeLimit, detectionSizeLimit,
                                              Qt::KeepAspectRatio, Qt::SmoothTransformation)
                               : image;
  return mainFaceLandmarkPoints(
      FaceDetector::detectFaceLandmarks(searched, FaceDetector::EyeRegions::always), image.size());
}

std::vector<PreparedMorphImage> prepareImages(JobScheduler &scheduler, const QStringList &paths,
                                              VideoDimensions targetDimensions,
                                              double targetFaceHeightRatio,
                                              const PreparationProgress &progress,
                                              const SharedCancellationToken &cancellation) {
  std::vector<PreparedMorphImage> prepared;
  prepared.reserve(static_cast<std::size_t>(paths.size()));
  runInIndexOrder(
      scheduler, static_cast<std::size_t>(paths.size()),
      [&](std::size_t index) {
        return prepareImage(paths[static_cast<qsizetype>(index)], targetDimensions,
                            targetFaceHeightRatio);
      },
      [&](std::size_t index, PreparedMorphImage image) {
        // Read before the move, since the image must not be relied on afterwards.
        const bool usedLandmarks = image.usedLandmarks;
        // Appending matches the path order only because this callable receives the results by
        // ascending index.
        prepared.push_back(std::move(image));
        if (progress) {
          progress(static_cast<std::int64_t>(index) + 1, paths.size(),
                   QFileInfo(paths[static_cast<qsizetype>(index)]).fileName(), usedLandmarks);
        }
      },
      cancellation);
  return prepared;
}

} // namespace PhotoMorphRenderer
