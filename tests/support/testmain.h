#pragma once

#include "platform/messagebox.h"

#include <QApplication>
#include <QTest>

// Like QTEST_MAIN, with the application title the program sets before anything else.
#define QUILLORA_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char *argv[]) {                                                             \
        QApplication::setApplicationName(platform::kApplicationTitle);                             \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
