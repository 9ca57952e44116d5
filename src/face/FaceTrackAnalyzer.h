#pragma once

#include "face/FaceTrack.h"
#include "platform/FaceObservation.h"
#include "tools/CancellationToken.h"
#include "tools/JobScheduler.h"

#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// The faces of a segment's sampled frames, measured on frames scaled down to `imageSize`.
struct FaceTrackMeasurement {
  QSize imageSize;
  std::vector<TrackSample> samples;
  friend bool operator==(const FaceTrackMeasurement &, const FaceTrackMeasurement &) = default;
};

namespace FaceTrackAnalyzer {

// The frame times a segment's track is measured at: about four a second, evenly from the
// segment's start to its end, on a grid of 1/600 s; at least two and at most 41, spread evenly
// over a segment longer than 10 s.
std::vector<double> trackSampleTimes(double start, double duration);

// One detected face as the track sees it, in pixels of an image of `imageSize`: the midpoint of
// its eyes' centres, the eye line's angle and the height of its landmarks' box with the eye line
// levelled (on an upright face the box's height). None without both eye regions.
std::optional<FaceSighting> sightingOf(const FaceObservation &face, QSize imageSize);

// Measures the faces with their landmarks on the segment [start, start + duration] of `source`,
// side by side on `scheduler`. A sample `measured` holds at one of the track's times (the faces
// of that frame as the best-segment search finds them) is taken as it is, not detected again.
// Small faces are searched as that search searches them: where the samples taken over show the
// face only enlarged, the others are searched enlarged at once; otherwise, unless the face shows
// at the analysis size in at least half of the samples (a face lost for a while, not one too
// small), samples without a face there are searched again enlarged by searchFacelessLarger's
// rule. The faces are
// in pixels of the analysis size whatever size they were found at. Fails with the frame
// grabber's or detector's error, or with the cancellation error once `cancellation` is set.
FaceTrackMeasurement measureTrack(JobScheduler &scheduler, const QString &source, double start,
                                  double duration, const SharedCancellationToken &cancellation,
                                  const FaceTrackMeasurement &measured = {});

} // namespace FaceTrackAnalyzer
