#include "platform/FaceLandmarkGeometry.h"

#include <QLineF>

#include <array>
#include <cmath>

namespace FaceLandmarkGeometry {

namespace {

using Vector3 = std::array<double, 3>;
using Matrix3 = std::array<Vector3, 3>;

constexpr std::size_t leftEyeFirst = 36;
constexpr std::size_t rightEyeFirst = 42;
constexpr std::size_t eyePointCount = 6;

struct ModelPoint {
  std::size_t landmark;
  Vector3 position; // x to the image's right, y down, z away from the camera; nose tip at 0
};

// A generic adult face in arbitrary units (about 0.2 mm): only the proportions matter under a
// scaled orthographic camera. The nose tip stands in front of the eye corners by 0.6 of half
// the eye-corner distance.
constexpr std::array<ModelPoint, 6> faceModel{{
    {30, {0, 0, 0}},         // nose tip
    {8, {0, 330, 65}},       // chin
    {36, {-225, -170, 135}}, // outer corner of the image-left eye
    {45, {225, -170, 135}},  // outer corner of the image-right eye
    {48, {-150, 150, 125}},  // image-left mouth corner
    {54, {150, 150, 125}},   // image-right mouth corner
}};

QPointF centreOf(std::span<const QPointF> points) {
  QPointF sum;
  for (const QPointF &point : points) {
    sum += point;
  }
  return points.empty() ? sum : sum / double(points.size());
}

std::optional<Matrix3> inverse(const Matrix3 &m) {
  const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                             m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                             m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (std::abs(determinant) < 1e-12) {
    return std::nullopt;
  }
  Matrix3 result;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Cofactor of the transposed position, so that the result is the adjugate over the
      // determinant.
      const int r1 = (column + 1) % 3, r2 = (column + 2) % 3;
      const int c1 = (row + 1) % 3, c2 = (row + 2) % 3;
      result[row][column] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / determinant;
    }
  }
  return result;
}

Vector3 normalised(const Vector3 &v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return length > 0 ? Vector3{v[0] / length, v[1] / length, v[2] / length} : v;
}

double dot(const Vector3 &a, const Vector3 &b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

double eyeAspectRatio(std::span<const QPointF> eyePoints) {
  if (eyePoints.size() != eyePointCount) {
    return 0;
  }
  const double width = QLineF(eyePoints[0], eyePoints[3]).length();
  if (width <= 0) {
    return 0;
  }
  const double lids =
      QLineF(eyePoints[1], eyePoints[5]).length() + QLineF(eyePoints[2], eyePoints[4]).length();
  return lids / (2 * width);
}

double roll(std::span<const QPointF> points) {
  if (points.size() != landmarkCount) {
    return 0;
  }
  const QPointF left = centreOf(points.subspan(leftEyeFirst, eyePointCount));
  const QPointF right = centreOf(points.subspan(rightEyeFirst, eyePointCount));
  // Screen y grows downwards, so a line rising to the right has a negative y difference.
  return std::atan2(left.y() - right.y(), right.x() - left.x());
}

double yaw(std::span<const QPointF> points) {
  if (points.size() != landmarkCount) {
    return 0;
  }
  const double angle = roll(points);
  const double cosine = std::cos(angle), sine = std::sin(angle);

  Vector3 modelCentre{0, 0, 0};
  QPointF imageCentre;
  for (const ModelPoint &modelPoint : faceModel) {
    for (int axis = 0; axis < 3; ++axis) {
      modelCentre[axis] += modelPoint.position[axis] / faceModel.size();
    }
    imageCentre += points[modelPoint.landmark] / double(faceModel.size());
  }

  // Least squares for the 2 x 3 camera M with image = M * model (both centred):
  // M = (sum image * model^T) * (sum model * model^T)^-1.
  Matrix3 modelMoments{};
  std::array<Vector3, 2> crossMoments{};
  for (const ModelPoint &modelPoint : faceModel) {
    Vector3 model;
    for (int axis = 0; axis < 3; ++axis) {
      model[axis] = modelPoint.position[axis] - modelCentre[axis];
    }
    // Turning the image back by the roll leaves the fit only yaw and pitch to explain.
    const QPointF offset = points[modelPoint.landmark] - imageCentre;
    const double x = cosine * offset.x() - sine * offset.y();
    const double y = sine * offset.x() + cosine * offset.y();
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        modelMoments[row][column] += model[row] * model[column];
      }
      crossMoments[0][row] += x * model[row];
      crossMoments[1][row] += y * model[row];
    }
  }
  const std::optional<Matrix3> inverseMoments = inverse(modelMoments);
  if (!inverseMoments) {
    return 0;
  }
  std::array<Vector3, 2> camera{};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      for (int k = 0; k < 3; ++k) {
        camera[row][column] += crossMoments[row][k] * (*inverseMoments)[k][column];
      }
    }
  }

  // The two rows of a rotation, up to scale: make them unit length and orthogonal, sharing the
  // correction between them.
  Vector3 first = normalised(camera[0]);
  Vector3 second = normalised(camera[1]);
  const double overlap = dot(first, second);
  for (int axis = 0; axis < 3; ++axis) {
    const double firstAxis = first[axis];
    first[axis] -= overlap / 2 * second[axis];
    second[axis] -= overlap / 2 * firstAxis;
  }
  first = normalised(first);
  second = normalised(second);
  const double depthOfForward = first[0] * second[1] - first[1] * second[0];

  // The face looks along -z of the model; the camera sees that direction as
  // -(first[2], second[2], depthOfForward).
  return std::atan2(-first[2], depthOfForward);
}

} // namespace FaceLandmarkGeometry
