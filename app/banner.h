#pragma once

#include <QColor>
#include <QString>

// The banner's sky-blue ($F0CAA6 as the platform writes it: red A6, green CA, blue F0).
inline const QColor SkyBlue = QColor(0xA6, 0xCA, 0xF0);

// The banner text: an empty first line, then the text file line and the picture line.
QString bannerCaption(const QString &textFileName, const QString &imageFileName);

// What follows the picture's name for a file of several pages: " (стр. 12 из 500)"; nothing for
// a file of one page.
QString pageSuffix(int index, int count);

// The banner's colour at a flash level: red falls as green rises.
QColor flashColour(int level);
