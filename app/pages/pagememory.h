#pragma once

#include "app/settings/settingsmerge.h"

#include <QJsonValue>
#include <QString>

// The page last shown of each file with several pages, so that the next start opens the file
// named by the resume file at that page. Kept as one section of the settings store: the most
// recent files first, at most kRememberedFiles of them. Files are named by their canonical
// path in the system's form (platform::canonicalSystemPath).

inline const QString kPageMemorySection = QStringLiteral("pageInFile");
inline constexpr int kRememberedFiles = 100;

// Two windows' records combine file by file.
SectionMerge pageMemoryMerge();

// The section with `file`'s page recorded (as the most recent).
QJsonValue rememberPage(const QJsonValue &section, const QString &canonicalFile, int index);
// The page recorded for the file, or 0 when none is (or the section is not what it should be).
int rememberedPage(const QJsonValue &section, const QString &canonicalFile);
