#include "settings/PersistedRenderSettings.h"

#include <cstdio>

// Prints the settings keys that miravel-render's --set accepts, one a line, so that the bash
// completion made at build time offers exactly these.
int main() {
  for (const QString &key : persistedSettingsKeys()) {
    std::puts(key.toUtf8().constData());
  }
  return 0;
}
