/*
 * Translates the settings' photo switch into the source kinds to collect.
 */
#include "sources/SourceKind.h"

SourceKinds sourceKinds(const RenderSettings &settings) {
  return settings.includePhotos ? SourceKinds::videosAndPhotos : SourceKinds::videos;
}
