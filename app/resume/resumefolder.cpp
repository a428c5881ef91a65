#include "app/resume/resumefolder.h"

#include <QDir>
#include <QTemporaryFile>

namespace {

// Trying is the only sure test: permission bits say nothing of a read-only mount, and on
// Windows nothing of the folder's access list.
bool takesNewFiles(const QString &folder) {
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quillora-probe-XXXXXX")));
    return probe.open();
}

} // namespace

QString chooseResumeFolder(const QString &executableFolder, const QString &configFolder) {
    if (takesNewFiles(executableFolder))
        return executableFolder;
    QDir().mkpath(configFolder);
    return configFolder;
}
