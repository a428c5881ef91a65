/*
 * Checks that a settings store keeps JSON sections in one folder's settings.json and that neither
 * a damaged file nor an unusable folder loses what the caller has set. Each test works in its own
 * temporary folder, and a second store opened on the same path plays the part of the next run.
 * Changes reach the disk either through the delayed write, which needs a running event loop, or at
 * once through writeNow.
 */
#include "app/settings/settingsstore.h"
#include "support/formfixture.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void keptAcrossRuns();
    void damagedFileReadsEmptyAndIsRewritten();
    void unwritableFolderKeepsChangesPending();
};

void TestSettings::keptAcrossRuns() {
    QTemporaryDir folder;
    {
        // The inner scope destroys this store before the next one opens, so the value read later
        // must come from disk.
        SettingsStore store(folder.path());
        store.setSection(QStringLiteral("window"), QJsonObject{{"width", 900}});
        // Written a moment later, not at once: nothing is on disk yet.
        QVERIFY(!QFile::exists(store.filePath()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(store.filePath()), 5000);
    }
    SettingsStore again(folder.path());
    QCOMPARE(again.section(QStringLiteral("window")).toObject().value("width").toInt(), 900);
    QVERIFY(again.section(QStringLiteral("absent")).isUndefined());
    // Only the file itself: the crash-safe save leaves nothing beside it.
    QCOMPARE(filesIn(folder.path()), QStringList{QStringLiteral("settings.json")});
}

void TestSettings::damagedFileReadsEmptyAndIsRewritten() {
    QTemporaryDir folder;
    // The text breaks off inside an array, so it is not valid JSON as a whole.
    writeFile(folder.filePath(QStringLiteral("settings.json")), QByteArray("{\"window\": [1, 2"));
    SettingsStore store(folder.path());
    QVERIFY(store.section(QStringLiteral("window")).isUndefined());
    store.setSection(QStringLiteral("window"), 7);
    QVERIFY(store.writeNow());
    QCOMPARE(SettingsStore(folder.path()).section(QStringLiteral("window")).toInt(), 7);
}

void TestSettings::unwritableFolderKeepsChangesPending() {
    QTemporaryDir folder;
    // A file where the folder should be: no write can succeed, and none raises.
    const QString blocked = folder.filePath(QStringLiteral("blocked"));
    writeFile(blocked, QByteArray("x"));
    // The parent of this path is a regular file, so creating the folder fails even for root.
    SettingsStore store(blocked + QStringLiteral("/Quillora"));
    store.setSection(QStringLiteral("window"), 1);
    QVERIFY(!store.writeNow());
    QCOMPARE(store.section(QStringLiteral("window")).toInt(), 1);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
