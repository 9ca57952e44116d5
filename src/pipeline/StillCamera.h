#pragma once

#include "face/CameraPath.h"

#include <QPointF>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <vector>

namespace StillCamera {

// How much closer a zooming still's last frame is than its first: slow enough to read as a calm
// drift over a clip of a few seconds, far enough to be seen.
constexpr double zoomGrowth = 0.08;

// The static framing as a camera: `region` of the still (its face crop, or the whole still)
// scaled to fit `outputSize` and centred, as the normalisation filter's crop, fit and pad place it.
CameraFrame fittedCamera(const QRectF &region, QSize outputSize);

// `cameras` (one per frame) zooming towards the output point `towards`: the source point each
// camera shows at `towards` stays there while its scale grows from its own on the first frame to
// 1 + zoomGrowth times it on the last, eased in and out so that the zoom starts and ends without a
// jolt. The cameras are real numbers, so that the warp moves by fractions of a pixel, never steps.
std::vector<CameraFrame> zoomedTowards(std::vector<CameraFrame> cameras, QPointF towards);

} // namespace StillCamera
