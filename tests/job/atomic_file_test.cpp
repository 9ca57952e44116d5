#include "job/AtomicFile.h"
#include "tools/MiravelError.h"

#include "settings/QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The hidden file beside the target is named after it: a "%1" in the name is part of the name,
// never the place of the random part. A name of many "%1" (within the system's 255 bytes) would
// otherwise grow past what the system allows and the write would fail.
TEST(AtomicFile, NamesWithPlaceholdersAreWrittenUnderThatName) {
  QTemporaryDir folder;
  for (const QString &name :
       {QStringLiteral("Kind %1.json"),
        QStringLiteral("Film ") + QStringLiteral("%1").repeated(100) + QStringLiteral(".json")}) {
    SCOPED_TRACE(name.toStdString());
    const QString path = QDir(folder.path()).filePath(name);
    try {
      writeFileAtomically(path, QByteArrayLiteral("{}"), QStringLiteral("Schritt"));
    } catch (const MiravelError &error) {
      ADD_FAILURE() << error.description().toStdString();
      continue;
    }
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArrayLiteral("{}"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name})
        << "no temporary file is left beside it";
    QFile::remove(path);
  }
}
