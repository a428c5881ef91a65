#pragma once

#include "app/unit1.h"

#include <QTemporaryDir>
#include <memory>

namespace testsupport {

// A shown main window whose resume file lives in a temporary folder of its own.
std::unique_ptr<TForm1> showForm(const QString &resumeFolder);

// Writes bytes to a file, creating folders as needed; fails the test on error.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

} // namespace testsupport
