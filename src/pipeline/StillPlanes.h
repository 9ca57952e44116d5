#pragma once

#include "pipeline/FrameWarp.h"
#include "platform/Yuv420Frame.h"

#include <QImage>

// A drawn still as the planes a decoded video frame comes in, so that the face lock's one warp
// resamples photos and videos alike.
namespace StillPlanes {

// `still` (even width and height) in BT.709 limited range, the colours the encoder is told its
// pictures have: luma at full resolution, each colour difference the mean of a 2x2 block, sited
// between its four luma pixels as the warp reads the planes of a decoded frame.
Yuv420Picture yuv420Still(const QImage &still);

// The planes of `picture` as a frame to warp, upright; valid while `picture` lives.
Yuv420Frame frameView(const Yuv420Picture &picture);

} // namespace StillPlanes
