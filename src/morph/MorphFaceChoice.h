#pragma once

#include "platform/FaceObservation.h"

#include <QPointF>
#include <QSize>

#include <optional>
#include <vector>

namespace PhotoMorphRenderer {

// Fewer landmark points than this do not describe a face well enough to align by.
inline constexpr std::size_t minimumLandmarkPoints = 8;

// The landmark points of the main face among `faces`, in source pixels of an image of
// `imageSize` (origin top-left, y downwards), region by region in a fixed order. The main face is
// the child's face (see ChildFace). None without faces, without landmarks, or with fewer than 8
// points.
std::optional<std::vector<QPointF>>
mainFaceLandmarkPoints(const std::vector<FaceObservation> &faces, QSize imageSize);

} // namespace PhotoMorphRenderer
