#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

// Where one face is on one frame, in source pixels of the display orientation (origin top-left,
// y downwards).
struct FacePose {
  QPointF eyeMidpoint;
  double faceHeightPixels = 0;
  // The angle of the line from the image-left eye to the image-right eye, clockwise on screen.
  double rollRadians = 0;
  friend bool operator==(const FacePose &, const FacePose &) = default;
};

// One face found on a sampled frame: its pose and its box in the detector's normalised
// coordinates (what ChildFace scores).
struct FaceSighting {
  FacePose pose;
  QRectF normalisedBox;
  friend bool operator==(const FaceSighting &, const FaceSighting &) = default;
};

// The faces found on one sampled frame, and whether the frame was searched enlarged for small
// faces (no face being found at its own size); the faces' figures are in pixels of the frame at
// its own size either way.
struct TrackSample {
  double seconds = 0;
  std::vector<FaceSighting> faces;
  bool searchedEnlarged = false;
  friend bool operator==(const TrackSample &, const TrackSample &) = default;
};

namespace FaceTrack {

// The child's face on each sample (none where it was not seen). The track starts at the face
// ChildFace picks on a sample, the pick most other samples' picks agree with in place and size,
// and follows that face forwards and backwards by continuity: on each sample the face nearest to
// where the track's motion predicts it, in place and size, provided it lies within a reach that
// grows with the time since the face was last seen. A face outside that reach (a sibling passing
// by at the other side) never takes over.
std::vector<std::optional<FacePose>> followChildFace(const std::vector<TrackSample> &samples);

// The pose at each of `frameSeconds` from the followed samples: between two neighbouring sightings
// it moves evenly; across samples where the face was lost it holds the last pose and glides to the
// next sighting in the last half second before it; before the first and after the last sighting it
// holds. None when the face was never seen.
std::optional<std::vector<FacePose>>
framePoses(const std::vector<TrackSample> &samples,
           const std::vector<std::optional<FacePose>> &followed,
           const std::vector<double> &frameSeconds);

} // namespace FaceTrack
