#pragma once

#include "platform/FaceObservation.h"

#include <QRectF>

#include <vector>

// Which of the faces on a picture is the child's: the one the face crop, the face lock and the
// photo morph all measure. One rule, so that a clip and a photo of the same scene pick the same
// face.
namespace ChildFace {

// A face's claim to be the child's, from its box in normalised picture coordinates: its area less
// a weighted distance of its centre from the picture's centre, so that a centred face beats a
// slightly larger one at the edge while a much larger face off centre still wins.
double score(const QRectF &normalisedBox);

// The child's face among `faces` (never empty): the highest score, the earlier one on a tie.
const FaceObservation &choose(const std::vector<FaceObservation> &faces);

} // namespace ChildFace
