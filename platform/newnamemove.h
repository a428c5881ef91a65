#pragma once

#include <QString>

namespace platform {

enum class NewNameMove { Moved, TargetExists, SourceMissing };

// Renames a file to a name that no file has yet, in one step: an existing file of that name is
// never replaced. Throws PlatformError for any other failure.
NewNameMove moveToNewName(const QString &from, const QString &to);

} // namespace platform
