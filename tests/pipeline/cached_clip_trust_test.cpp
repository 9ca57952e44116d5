/*
 * Runs a table of situations through cachedClipVerdict, which judges a cached clip by its record
 * and by the present identities of the source and the clip file. Each case starts from a fresh
 * recordedClip, may alter it, and names the expected kind and a part of the reason.
 */
#include "pipeline/CachedClipTrust.h"

#include <gtest/gtest.h>

namespace {

FileIdentity identity(std::int64_t size, const char *fingerprint) {
  return {size, QString::fromLatin1(fingerprint)};
}

// The segment values 2.5 and 4 stand both in the clip and in its record, so changing one side
// alone makes them disagree.
MiravelProjectClip recordedClip() {
  MiravelProjectClip clip;
  clip.sourcePath = QStringLiteral("/Videos/Kind/Tag 3.mp4");
  clip.segmentStart = 2.5;
  clip.segmentLength = 4;
  clip.madeFrom = MadeClipRecord{identity(5000000, "quelle"), 2.5, 4, identity(90000, "clip")};
  return clip;
}

} // namespace

TEST(CachedClipTrust, HoldsACachedClipToWhatItWasMadeFrom) {
  using Kind = CachedClipVerdict::Kind;
  struct Case {
    std::string name;
    // An empty function leaves the clip as recorded; an identity of nullopt stands for a file that
    // is gone.
    std::function<void(MiravelProjectClip &)> change;
    std::optional<FileIdentity> source;
    std::optional<FileIdentity> clipFile;
    Kind kind;
    QString reasonPart;
  };
  // A missing source still matches, but a missing clip file differs. The last case has a changed
  // source and no clip file, yet without a record the verdict is unrecorded.
  const std::vector<Case> cases = {
      {"as made", {}, identity(5000000, "quelle"), identity(90000, "clip"), Kind::matches, {}},
      {"source gone", {}, std::nullopt, identity(90000, "clip"), Kind::matches, {}},
      {"source replaced under its name",
       {},
       identity(5000000, "andere"),
       identity(90000, "clip"),
       Kind::differs,
       QStringLiteral("Tag 3.mp4")},
      {"segment moved by hand in the file", [](MiravelProjectClip &c) { c.segmentStart = 3; },
       identity(5000000, "quelle"), identity(90000, "clip"), Kind::differs,
       QStringLiteral("Segment")},
      {"clip file cut short",
       {},
       identity(5000000, "quelle"),
       identity(45000, "clip"),
       Kind::differs,
       QStringLiteral("Clip-Datei")},
      {"clip file gone",
       {},
       identity(5000000, "quelle"),
       std::nullopt,
       Kind::differs,
       QStringLiteral("Clip-Datei")},
      {"earlier version",
       [](MiravelProjectClip &c) { c.madeFrom.reset(); },
       identity(5000000, "andere"),
       std::nullopt,
       Kind::unrecorded,
       {}},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    MiravelProjectClip clip = recordedClip();
    if (testCase.change) {
      testCase.change(clip);
    }
    const CachedClipVerdict verdict = cachedClipVerdict(clip, testCase.source, testCase.clipFile);
    EXPECT_EQ(verdict.kind, testCase.kind);
    // Cases without a reasonPart accept whatever reason is given.
    EXPECT_TRUE(verdict.reason.contains(testCase.reasonPart)) << verdict.reason.toStdString();
  }
}
