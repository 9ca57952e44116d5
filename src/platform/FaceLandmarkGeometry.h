#pragma once

#include <QPointF>

#include <span>

// Measurements on the 68 landmark points of one face (image pixels, y growing downwards; the
// order of the iBUG 300-W mark-up that dlib's shape predictor uses: 36-41 is the eye on the
// image's left, 42-47 the eye on the image's right).
namespace FaceLandmarkGeometry {

inline constexpr std::size_t landmarkCount = 68;

// Height of an eye's outline over its width, from its six points (outer corner, two upper-lid
// points, inner corner, two lower-lid points, in dlib's order): the mean of the two lid distances
// over the corner distance. About 0.25 to 0.35 for an open eye, near 0 for a closed one. 0 for a
// degenerate outline.
double eyeAspectRatio(std::span<const QPointF> eyePoints);

// Head roll in radians: the angle of the line from the centre of the image-left eye to the centre
// of the image-right eye, counter-clockwise positive as seen on screen.
double roll(std::span<const QPointF> points);

// Head yaw in radians, positive when the face turns towards the image's right side. Fits a
// generic 3-D face (nose tip, chin, outer eye corners, mouth corners) to the landmarks under a
// scaled orthographic camera, after undoing the roll, and reads the angle of the fitted face's
// forward direction around the vertical axis.
double yaw(std::span<const QPointF> points);

} // namespace FaceLandmarkGeometry
