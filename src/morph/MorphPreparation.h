#pragma once

#include "morph/PreparedMorphImage.h"
#include "settings/RenderSettings.h"
#include "tools/CancellationToken.h"
#include "tools/JobScheduler.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace PhotoMorphRenderer {

// The landmark points of the main face of `image`, in its pixels (origin top-left); none when no
// usable face is found. Fails with the detector's error.
std::optional<std::vector<QPointF>> detectLandmarks(const QImage &image);

// Called once per prepared image, in path order: (image number from 1, number of images, the
// image's file name, whether it was aligned by its face).
using PreparationProgress = std::function<void(std::int64_t number, std::int64_t count,
                                               const QString &fileName, bool usedLandmarks)>;

// Loads every image of `paths` and draws it onto a canvas of `targetDimensions`: aligned by its
// face so that the face box is `targetFaceHeightRatio` of the canvas height tall and sits at the
// common place, or fitted whole when no face is found. One prepared image per path, in order.
// Images are prepared on several threads. Fails with the first error in path order (an image
// that cannot be loaded, the detector's error), or with the cancellation error once
// `cancellation` is set.
std::vector<PreparedMorphImage> prepareImages(JobScheduler &scheduler, const QStringList &paths,
                                              VideoDimensions targetDimensions,
                                              double targetFaceHeightRatio,
                                              const PreparationProgress &progress,
                                              const SharedCancellationToken &cancellation);

} // namespace PhotoMorphRenderer
