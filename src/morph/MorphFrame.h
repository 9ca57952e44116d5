#pragma once

#include "morph/MorphTriangulation.h"
#include "morph/PreparedMorphImage.h"

#include <QImage>
#include <QString>

#include <vector>

namespace PhotoMorphRenderer {

// One frame of the transition from `left` to `right` at fraction `t` (0..1): every triangle of
// the mesh is moved towards its place in `right`, and both images are warped onto it, `left`
// opaque, then `right` with opacity t. Where both cover a pixel the result is
// t * right + (1 - t) * left, so that the picture neither darkens nor brightens half-way. Triangles
// naming a point one image lacks are not painted. Fails with VideoProcessingError (invalid
// settings) when the canvas cannot be made.
QImage renderMorphFrame(const PreparedMorphImage &left, const PreparedMorphImage &right,
                        const std::vector<MorphTriangle> &triangles, double t);

// Writes `image`, as it looks over black, as an RGB PNG file at `path`, replacing a file of that
// name only once the new one is complete. Fails with VideoProcessingError (invalid settings)
// naming the file when it cannot be encoded, diskFull naming the folder and `stepName` on a full
// drive, FileSystemError when the system refuses otherwise.
void writePNG(const QImage &image, const QString &path, const QString &stepName);

} // namespace PhotoMorphRenderer
