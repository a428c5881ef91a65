#pragma once

#include <QString>

// One page of the folder being transcribed: a file, and the page within it for a file that holds
// several (a PDF, a multi-page TIFF); 0 is the first page, the only one of any other picture.
struct PageRef {
    QString path; // in the system's form, as ImageFileName holds it
    int index = 0;
    friend bool operator==(const PageRef &, const PageRef &) = default;
};

// Which page of a file, and how many the file has.
struct PageInFile {
    int index = 0;
    int count = 1;
};
