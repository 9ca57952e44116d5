/*
 * Translates the option cases of a render into their stored texts and back. Each enumeration has
 * its own RawValueTable specialization, a compile-time array that pairs cases with texts, and the
 * function templates at the end work by walking that array. A new case therefore needs an
 * enumerator, a row and a larger array size; without its row it has no text to store and can be
 * neither read back nor listed.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <span>
#include <utility>

// The option enumerations of a render. Each case has one raw value: the German label the user sees,
// the value stored in settings files and the case's identifier. Stored files carry these strings,
// so they must never change.

enum class RenderMode { videoMiravel, photoMorphing };
enum class OutputFormat { landscape1920x1080, portrait1080x1920, keepOriginal };
enum class SortMode {
  filenameAscending,
  ageWeeksAscending,
  modificationDateAscending,
  captureDateAscending
};
enum class DuplicateClipSelection { first, second, thirdIfAvailable, longest };
// The conditions in SettingFields.h count every case other than x264 as a hardware encoder, which
// ties it to the bitrate instead of crf and the preset.
enum class VideoEncoder { x264, videoToolbox };
// How hard libx264 works on each picture: fast and larger, or slow and smallest.
enum class EncodingPreset { fast, balanced, small };
// There is no case for "off": RenderSettings switches stabilization with a separate flag, and
// method and strength shape a clip only while that flag is set.
enum class StabilizationMethod { vidstab, deshake };
enum class StabilizationStrength { light, medium, strong, veryStrong };
enum class CaptionMode { none, date, age };
enum class CaptionPosition { bottomLeft, bottomCenter, topLeft };

// Declared without a definition, so using the helpers below with an enumeration that has no table
// fails to compile.
template <typename Enum> struct RawValueTable;

template <> struct RawValueTable<RenderMode> {
  // The size is written by hand. Too many rows fail to compile, but too few leave a zeroed pair at
  // the end: size 3 with these two rows would add videoMiravel again with a null text.
  static constexpr std::array<std::pair<RenderMode, const char *>, 2> entries{{
      {RenderMode::videoMiravel, "Video-Zeitraffer"},
      {RenderMode::photoMorphing, "Foto-Morphing"},
  }};
};
template <> struct RawValueTable<OutputFormat> {
  static constexpr std::array<std::pair<OutputFormat, const char *>, 3> entries{{
      {OutputFormat::landscape1920x1080, "Landscape 1920x1080 SDR"},
      {OutputFormat::portrait1080x1920, "Portrait 1080x1920"},
      {OutputFormat::keepOriginal, "Originalformat beibehalten"},
  }};
};
template <> struct RawValueTable<SortMode> {
  static constexpr std::array<std::pair<SortMode, const char *>, 4> entries{{
      {SortMode::filenameAscending, "Dateiname aufsteigend"},
      {SortMode::ageWeeksAscending, "Alter in Wochen aufsteigend"},
      {SortMode::modificationDateAscending, "Änderungsdatum aufsteigend"},
      {SortMode::captureDateAscending, "Aufnahmedatum aufsteigend"},
  }};
};
template <> struct RawValueTable<DuplicateClipSelection> {
  static constexpr std::array<std::pair<DuplicateClipSelection, const char *>, 4> entries{{
      {DuplicateClipSelection::first, "Variante 1"},
      {DuplicateClipSelection::second, "Variante 2"},
      {DuplicateClipSelection::thirdIfAvailable, "Variante 3 wenn verfügbar"},
      {DuplicateClipSelection::longest, "Längste Variante"},
  }};
};
template <> struct RawValueTable<VideoEncoder> {
  static constexpr std::array<std::pair<VideoEncoder, const char *>, 2> entries{{
      {VideoEncoder::x264, "CPU: libx264"},
      {VideoEncoder::videoToolbox, "Hardware: VideoToolbox H.264"},
  }};
};
template <> struct RawValueTable<EncodingPreset> {
  // Moving or renaming `small` touches more than this table: it is what stored settings without
  // the key mean, and the other presets count as the faster ones.
  static constexpr std::array<std::pair<EncodingPreset, const char *>, 3> entries{{
      {EncodingPreset::fast, "Schnell"},
      {EncodingPreset::balanced, "Ausgewogen"},
      {EncodingPreset::small, "Klein"},
  }};
};
template <> struct RawValueTable<StabilizationMethod> {
  static constexpr std::array<std::pair<StabilizationMethod, const char *>, 2> entries{{
      {StabilizationMethod::vidstab, "VidStab (empfohlen)"},
      {StabilizationMethod::deshake, "Deshake (Fallback)"},
  }};
};
template <> struct RawValueTable<StabilizationStrength> {
  static constexpr std::array<std::pair<StabilizationStrength, const char *>, 4> entries{{
      {StabilizationStrength::light, "Leicht"},
      {StabilizationStrength::medium, "Mittel"},
      {StabilizationStrength::strong, "Stark"},
      {StabilizationStrength::veryStrong, "Sehr stark"},
  }};
};

template <> struct RawValueTable<CaptionMode> {
  static constexpr std::array<std::pair<CaptionMode, const char *>, 3> entries{{
      {CaptionMode::none, "Keine"},
      {CaptionMode::date, "Datum"},
      {CaptionMode::age, "Alter"},
  }};
};
template <> struct RawValueTable<CaptionPosition> {
  static constexpr std::array<std::pair<CaptionPosition, const char *>, 3> entries{{
      {CaptionPosition::bottomLeft, "Unten links"},
      {CaptionPosition::bottomCenter, "Unten mittig"},
      {CaptionPosition::topLeft, "Oben links"},
  }};
};

// The raw value of a case (its label and stored form).
template <typename Enum> QString rawValue(Enum value) {
  // A linear search is enough for tables of two to four rows.
  for (const auto &[candidate, text] : RawValueTable<Enum>::entries) {
    if (candidate == value) {
      // Labels such as "Längste Variante" hold non-ASCII letters, so the bytes must be decoded as
      // UTF-8, here and in fromRawValue alike.
      return QString::fromUtf8(text);
    }
  }
  // Reached only by a value without a row, such as an integer cast to the enumeration; the result
  // is a null string.
  return {};
}

// The case whose raw value is exactly `text` (case-sensitive, whole string), if any.
template <typename Enum> std::optional<Enum> fromRawValue(const QString &text) {
  for (const auto &[candidate, raw] : RawValueTable<Enum>::entries) {
    // "Deshake" alone finds nothing, because the row's text is "Deshake (Fallback)".
    if (text == QString::fromUtf8(raw)) {
      return candidate;
    }
  }
  return std::nullopt;
}

// All cases in their declared order, the order pickers show them in.
template <typename Enum> auto allCases() {
  // The length comes from the table, so it follows when rows are added.
  std::array<Enum, RawValueTable<Enum>::entries.size()> cases{};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The order is really that of the rows, so they must stay in the order of the enumerators.
    cases[i] = RawValueTable<Enum>::entries[i].first;
  }
  return cases;
}
