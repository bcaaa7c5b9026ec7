#pragma once
// The sharing settings the window saves and the command reads when no option gives them: a small
// JSON file in the user's configuration folder. It holds the servers' tokens, so it is made
// readable by its owner only, as credential files are, and written whole or not at all.

#include <QString>

#include "share/share_settings.h"

namespace qib2 {

// qib2-decoder/sharing.json in the user's configuration folder (made if missing), or empty with
// `error` when there is none.
QString DefaultShareSettingsPath(QString& error);

// A missing file gives the defaults: sharing off, nothing set. A file that cannot be read, is not
// such a file or holds a value that does not parse gives no value and the reason; it is left as
// it is.
Parsed<ShareSettings> ReadShareSettings(const QString& path);

// Replaces the file with `settings`, with permissions for its owner only.
bool WriteShareSettings(const QString& path, const ShareSettings& settings, QString& error);

}  // namespace qib2
