#include "face/CameraPath.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace CameraPath {

namespace {

constexpr double eyeTargetFromTop = 0.43;
// The detector's scatter on a still face: a channel that stays within it is held still.
constexpr double stillPlaceShare = 0.015;
constexpr double stillRollRadians = 0.75 * std::numbers::pi / 180;
// A centred Gaussian of this width (in seconds) removes the detector's wobble between samples and
// still follows a turn of the head within a few frames.
constexpr double smoothingSigmaSeconds = 0.1;
constexpr double insideShiftShare = 0.0075;

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double extended(const std::vector<double> &values, std::ptrdiff_t index) {
  const auto last = std::ptrdiff_t(values.size()) - 1;
  if (index < 0) {
    return 2 * values.front() - values[std::size_t(std::min(-index, last))];
  }
  if (index > last) {
    return 2 * values.back() - values[std::size_t(std::max(2 * last - index, std::ptrdiff_t(0)))];
  }
  return values[std::size_t(index)];
}

std::vector<double> steadied(const std::vector<double> &values, double stillTolerance,
                             double sigmaFrames) {
  const double middle = medianOf(values);
  const bool still = std::all_of(values.begin(), values.end(), [&](double value) {
    return std::abs(value - middle) <= stillTolerance;
  });
  if (still) {
    return std::vector<double>(values.size(), middle);
  }
  const auto reach = std::ptrdiff_t(std::ceil(3 * sigmaFrames));
  std::vector<double> weights;
  for (std::ptrdiff_t offset = -reach; offset <= reach; ++offset) {
    weights.push_back(std::exp(-0.5 * double(offset * offset) / (sigmaFrames * sigmaFrames)));
  }
  const auto count = std::ptrdiff_t(values.size());
  std::vector<double> smoothed(values.size());
  for (std::ptrdiff_t frame = 0; frame < count; ++frame) {
    double sum = 0;
    double weightSum = 0;
    for (std::ptrdiff_t offset = -reach; offset <= reach; ++offset) {
      // Beyond the ends the values are mirrored through the end value, so that steady motion
      // runs on without lag or overshoot into a clip's first and last frames.
      const std::ptrdiff_t index = frame + offset;
      const double weight = weights[std::size_t(offset + reach)];
      sum += weight * extended(values, index);
      weightSum += weight;
    }
    smoothed[std::size_t(frame)] = sum / weightSum;
  }
  return smoothed;
}

// How far the crop must move along one axis to lie inside [0, length], limited to `limit`; no
// move where it is wider than the source.
double insideShift(double low, double high, double length, double limit) {
  if (high - low > length) {
    return 0;
  }
  const double needed = low < 0 ? -low : (high > length ? length - high : 0);
  return std::clamp(needed, -limit, limit);
}

} // namespace

QPointF eyeTarget(QSize outputSize) {
  return {outputSize.width() / 2.0, eyeTargetFromTop * outputSize.height()};
}

QTransform sourceToOutput(const CameraFrame &frame) {
  const double cosine = std::cos(frame.rollRadians) * frame.scale;
  const double sine = std::sin(frame.rollRadians) * frame.scale;
  // out = outputAnchor + scale * R(-roll) * (source - sourceAnchor), y downwards.
  const double m11 = cosine;
  const double m21 = sine;
  const double m12 = -sine;
  const double m22 = cosine;
  const QPointF &anchor = frame.sourceAnchor;
  return QTransform(m11, m12, m21, m22,
                    frame.outputAnchor.x() - (m11 * anchor.x() + m21 * anchor.y()),
                    frame.outputAnchor.y() - (m12 * anchor.x() + m22 * anchor.y()));
}

std::vector<CameraFrame> cameraPath(const std::vector<FacePose> &poses,
                                    const CameraPathInputs &inputs) {
  if (poses.empty()) {
    return {};
  }
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> heights;
  std::vector<double> rolls;
  for (const FacePose &pose : poses) {
    xs.push_back(pose.eyeMidpoint.x());
    ys.push_back(pose.eyeMidpoint.y());
    heights.push_back(pose.faceHeightPixels);
    rolls.push_back(pose.rollRadians);
  }
  const double placeTolerance = stillPlaceShare * medianOf(heights);
  const double sigmaFrames = std::max(1.0, smoothingSigmaSeconds * inputs.fps);
  xs = steadied(xs, placeTolerance, sigmaFrames);
  ys = steadied(ys, placeTolerance, sigmaFrames);
  heights = steadied(heights, placeTolerance, sigmaFrames);
  rolls = steadied(rolls, stillRollRadians, sigmaFrames);

  const QPointF target = eyeTarget(inputs.outputSize);
  const double outputHeight = inputs.outputSize.height();
  const QPolygonF outputCorners(QRectF(QPointF(0, 0), QSizeF(inputs.outputSize)));
  std::vector<CameraFrame> path;
  path.reserve(poses.size());
  for (std::size_t frame = 0; frame < poses.size(); ++frame) {
    CameraFrame camera;
    camera.sourceAnchor = QPointF(xs[frame], ys[frame]);
    camera.outputAnchor = target;
    camera.scale = inputs.targetFaceHeightRatio * outputHeight / std::max(heights[frame], 1.0);
    camera.rollRadians = rolls[frame];
    const QRectF reach = sourceToOutput(camera).inverted().map(outputCorners).boundingRect();
    const double limit = insideShiftShare * outputHeight / camera.scale;
    camera.sourceAnchor +=
        QPointF(insideShift(reach.left(), reach.right(), inputs.sourceSize.width(), limit),
                insideShift(reach.top(), reach.bottom(), inputs.sourceSize.height(), limit));
    path.push_back(camera);
  }
  return path;
}

} // namespace CameraPath
