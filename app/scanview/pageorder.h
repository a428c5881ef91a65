#pragma once

#include <QString>
#include <QStringList>

// The pages of a folder in the order a transcriber works through them.

// Natural order of file names: runs of digits compare as numbers ("page2" before "page10"),
// the rest without regard to case; names equal so far go by QCollator's numeric order, and by
// their code points last, so that two different names never count as equal.
bool naturalLess(const QString &a, const QString &b);

// The page after (step 1) or before (step -1) the named one among the folder's file names, or
// empty at either end. The named one need not be among them any more (removed meanwhile):
// the neighbours are then those around where it would stand.
QString neighbourPage(const QStringList &fileNames, const QString &currentName, int step);

// The file names of a folder that are pages: regular files whose extension the picture loader
// takes, and PDFs. Read afresh at each call, so that new scans show up.
QStringList pageFileNames(const QString &folder);
