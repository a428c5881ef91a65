#pragma once

#include <QString>

// The folder the resume file lives in, decided once at start: beside the executable when that
// folder takes new files (a portable copy), otherwise the user's configuration folder (an
// installed copy, under /usr/bin or Program Files), which is made when missing.
QString chooseResumeFolder(const QString &executableFolder, const QString &configFolder);
