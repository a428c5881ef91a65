/*
 * Opens the main window for a test, sends it synthetic clicks and key presses, and sets up and
 * reads back the files around it. WorkFolders makes its two folders on construction, so a test can
 * write a resume file there before showForm() starts the window that gets the folder.
 */
#include "support/formfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace testsupport {

std::unique_ptr<TForm1> showForm(const QString &resumeFolder, const QString &recoveryFolder) {
    // Static, so the folders outlive each window that uses them. The counter names them "1", "2"
    // and so on, and two windows given no recovery folder never share one.
    static QTemporaryDir freshFolders;
    static int made = 0;
    auto form = std::make_unique<TForm1>(
        resumeFolder,
        recoveryFolder.isEmpty() ? freshFolders.filePath(QString::number(++made)) : recoveryFolder);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("the main window was not exposed");
    return form;
}

void doubleClickPane(TForm1 *form) {
    QTest::mouseDClick(form->ui.Memo1->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
}

void typeText(QWidget *widget, const QString &text) {
    for (const QChar c : text) {
        // Letters report their capital as the key, as a keyboard does.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
}

QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

WorkFolders::WorkFolders() {
    QDir().mkpath(programFolder());
    QDir().mkpath(docs());
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write test file %s", qPrintable(path));
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    // The marker text keeps a file that cannot be opened distinct from an empty one when a test
    // compares bytes.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

} // namespace testsupport
