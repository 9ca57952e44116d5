#include "render/ClipThumbnail.h"

#include "platform/FrameGrabber.h"

QImage clipThumbnail(const QString &sourcePath, double seconds, QSize maximumSize) {
  try {
    // One decoder thread: thumbnails are many small jobs that run beside each other.
    FrameGrabber grabber(sourcePath, maximumSize, 1);
    // A thumbnail only needs a frame of the segment, not the exact one: the nearest key frame
    // within a second saves decoding up to a whole group of pictures.
    return grabber.frameAt(seconds, 1.0, 1.0);
  } catch (const FrameGrabError &) {
    return {};
  }
}
