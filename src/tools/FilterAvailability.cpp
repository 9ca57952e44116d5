/*
 * Runs ffmpeg once for its filter list and turns the text into four flags by substring search.
 */
#include "tools/FilterAvailability.h"

#include "tools/VideoProcessingError.h"

FFmpegFilterAvailability parseFilterAvailability(const QString &filterListOutput) {
  const auto listed = [&](const char *filter) {
    return filterListOutput.contains(QLatin1String(filter), Qt::CaseSensitive);
  };
  // The values fill the struct by position, so their order must match its fields.
  return {listed("vidstabdetect"), listed("vidstabtransform"), listed("deshake"),
          listed("drawtext")};
}

FFmpegFilterAvailability availableFilters(ProcessRunner &service, const QString &ffmpeg,
                                          const SharedCancellationToken &cancellation) {
  const ProcessResult result =
      service.run(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-filters")},
                  std::nullopt, {}, cancellation);
  // Only a non-zero exit leads to the cancel check: a list that ended with 0 is used even when the
  // cancel came meanwhile.
  if (result.exitCode != 0) {
    // A listing ended by the cancel did not fail.
    if (cancellation) {
      cancellation->throwIfCancelled();
    }
    throw VideoProcessingError::ffmpegFailed(QStringLiteral("Filterprüfung"), result.output);
  }
  return parseFilterAvailability(result.output);
}
