#pragma once

#include "app/unit1.h"

#include <QTemporaryDir>
#include <memory>

namespace testsupport {

// A shown main window whose resume file lives in a temporary folder of its own. Without a
// recovery folder, each window gets a fresh empty one: it never sees another's copy, and the
// user's own data folder is never touched.
std::unique_ptr<TForm1> showForm(const QString &resumeFolder,
                                 const QString &recoveryFolder = QString());

// The pane's text at start, and the quick save's two refusals.
inline const QString kSampleLine =
    QStringLiteral("Далеко не каждый диктофон соответствует этим требованиям, поэтому.....");
inline const QString kQuickSaveRefused =
    QStringLiteral("Для быстрого сохранения необходимо хоть один раз сохранить текст в файл");
inline const QString kNothingSaved = QStringLiteral("Ничего не сохранили ;((");

// A double-click on the pane's text: the quick save.
void doubleClickPane(TForm1 *form);

// Types any text as key clicks, Cyrillic too (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget *widget, const QString &text);

// Every file in a folder, hidden ones too: a save must leave nothing else behind.
QStringList filesIn(const QString &folder);

// A test's own folders: the program's (where the resume file lives) and the user's documents.
class WorkFolders {
public:
    WorkFolders();
    bool isValid() const { return m_root.isValid(); }
    QString path(const QString &name) const { return m_root.filePath(name); }
    QString programFolder() const { return path(QStringLiteral("program")); }
    QString docs() const { return path(QStringLiteral("docs")); }
    QString resumeFile() const { return programFolder() + QStringLiteral("/vellodex.ini"); }

private:
    QTemporaryDir m_root;
};

// Writes bytes to a file, creating folders as needed; fails the test on error.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

} // namespace testsupport
