/*
 * Exercises SettingsStore on real temporary folders: sections must survive a restart, a damaged or
 * unwritable place must lose no pending change, and two stores sharing one folder must merge their
 * changes. The merge cases are data rows, each a starting file, a list of steps and the sections
 * expected at the end; one runner plays the steps and reads the result through a fresh store. The
 * executable has a second role: started with --writer, main runs no tests but fills one section
 * key by key, and the two-process test launches it twice that way.
 */
#include "app/pages/pagememory.h"
#include "app/pageviews/pageviewstore.h"
#include "app/settings/settingsstore.h"
#include "platform/messagebox.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

// One step of two windows' stores on one folder: a section set, or (no section) a write.
struct StoreStep {
    // Indexes the runner's array of two stores, which is not range-checked.
    int store = 0; // 0 or 1
    // Empty means a write step, so a row cannot set a section whose name is empty.
    QString section;
    QJsonValue value;
    SectionMerge merge;
};
using StoreSteps = QList<StoreStep>;

// Without a merge argument a step uses a default-constructed SectionMerge, for which the rows
// below expect objects to be merged key by key. Sections with other rules must pass their merge
// explicitly.
StoreStep set(int store, const QString &section, const QJsonValue &value,
              const SectionMerge &merge = SectionMerge()) {
    return {store, section, value, merge};
}

// The empty section name is what the runner tests for; the other fields are ignored.
StoreStep written(int store) {
    return {store, QString(), QJsonValue(), SectionMerge()};
}

// Size and modified are fixed, so two views of one path differ in zoom alone, and equal arguments
// give equal objects. The rows about unchanged pages rely on that.
QJsonObject pageView(const QString &path, int zoom) {
    return {{"path", path}, {"size", 10}, {"modified", 5}, {"zoom", zoom}};
}

QJsonObject filePage(const QString &file, int page) {
    return {{"file", file}, {"page", page}};
}

// Cut off inside the array, so no JSON parser can accept it.
const QString kDamaged = QStringLiteral("{\"window\": [1, 2");

} // namespace

// Lets the step list travel in a QVariant, as test data columns do. It has to stand outside the
// unnamed namespace and before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(StoreSteps)

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void keptAcrossRuns();
    void damagedFileReadsEmptyAndIsRewritten();
    void unwritableFolderKeepsChangesPending();
    void twoWindowsKeepEachOthersChanges_data();
    void twoWindowsKeepEachOthersChanges();
    void twoProcessesWritingAtOnceLoseNothing();
    void damagedFileIsKeptAsideAndToldOnce();
    void damagedFileIsToldInABoxAtStart();
};

// The inner block destroys the first store before the second is made, so the value compared at the
// end can come from the disk alone.
void TestSettings::keptAcrossRuns() {
    QTemporaryDir folder;
    {
        SettingsStore store(folder.path());
        store.setSection(QStringLiteral("window"), QJsonObject{{"width", 900}});
        // Written a moment later, not at once: nothing is on disk yet.
        QVERIFY(!QFile::exists(store.filePath()));
        // The wait also runs the event loop, without which a delayed write could not happen.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(store.filePath()), 5000);
    }
    SettingsStore again(folder.path());
    QCOMPARE(again.section(QStringLiteral("window")).toObject().value("width").toInt(), 900);
    // A section that was not stored reads as undefined, which differs from a stored JSON null.
    QVERIFY(again.section(QStringLiteral("absent")).isUndefined());
    // Only the file itself: the crash-safe save leaves nothing beside it.
    QCOMPARE(filesIn(folder.path()), QStringList{QStringLiteral("settings.json")});
}

void TestSettings::damagedFileReadsEmptyAndIsRewritten() {
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("settings.json")), QByteArray("{\"window\": [1, 2"));
    SettingsStore store(folder.path());
    QVERIFY(store.section(QStringLiteral("window")).isUndefined());
    store.setSection(QStringLiteral("window"), 7);
    QVERIFY(store.writeNow());
    // A new store is used here because the old one would answer from memory and prove nothing
    // about the file.
    QCOMPARE(SettingsStore(folder.path()).section(QStringLiteral("window")).toInt(), 7);
}

// A path below a regular file fails even for root, whom folder permissions would not stop.
void TestSettings::unwritableFolderKeepsChangesPending() {
    QTemporaryDir folder;
    // A file where the folder should be: no write can succeed, and none raises.
    const QString blocked = folder.filePath(QStringLiteral("blocked"));
    writeFile(blocked, QByteArray("x"));
    SettingsStore store(blocked + QStringLiteral("/Quillora"));
    store.setSection(QStringLiteral("window"), 1);
    QVERIFY(!store.writeNow());
    // The failed write leaves the value in memory, where a later write can still pick it up.
    QCOMPARE(store.section(QStringLiteral("window")).toInt(), 1);
}

// In these rows "newest" follows the order of the set steps, not of the writes. Several rows
// therefore let the store that changed first write last, the order in which a plain overwrite
// would lose the other store's change.
void TestSettings::twoWindowsKeepEachOthersChanges_data() {
    QTest::addColumn<QJsonObject>("onDisk"); // the file both started from
    QTest::addColumn<StoreSteps>("steps");
    QTest::addColumn<QJsonObject>("expected"); // sections of the file at the end
    const SectionMerge whole = SectionMerge::wholeSection();
    const SectionMerge views = PageViewStore::jsonMerge();
    const SectionMerge files = pageMemoryMerge();
    const QJsonObject ab{{"a", 1}, {"b", 2}};

    QTest::newRow("different sections")
        << QJsonObject{}
        << StoreSteps{set(0, "window", QJsonObject{{"width", 900}}, whole),
                      set(1, "adjustments", QJsonObject{{"brightness", 3}}), written(0), written(1)}
        << QJsonObject{{"window", QJsonObject{{"width", 900}}},
                       {"adjustments", QJsonObject{{"brightness", 3}}}};
    // Store 0 changes a from 1 to 5, store 1 changes b from 2 to 7. Store 0 writes last and still
    // holds b as 2, but it did not change b, so the 7 on disk stays.
    QTest::newRow("different keys of one section")
        << QJsonObject{{"s", ab}}
        << StoreSteps{set(0, "s", QJsonObject{{"a", 5}, {"b", 2}}),
                      set(1, "s", QJsonObject{{"a", 1}, {"b", 7}}), written(1), written(0)}
        << QJsonObject{{"s", QJsonObject{{"a", 5}, {"b", 7}}}};
    QTest::newRow("one key: the newest change, written last")
        << QJsonObject{{"s", ab}}
        << StoreSteps{set(0, "s", QJsonObject{{"a", 5}, {"b", 2}}),
                      set(1, "s", QJsonObject{{"a", 6}, {"b", 2}}), written(0), written(1)}
        << QJsonObject{{"s", QJsonObject{{"a", 6}, {"b", 2}}}};
    // Same sets as the row above with the writes swapped: store 0 writes last, yet its older 5
    // must not replace the 6.
    QTest::newRow("one key: the newest change, written first")
        << QJsonObject{{"s", ab}}
        << StoreSteps{set(0, "s", QJsonObject{{"a", 5}, {"b", 2}}),
                      set(1, "s", QJsonObject{{"a", 6}, {"b", 2}}), written(1), written(0)}
        << QJsonObject{{"s", QJsonObject{{"a", 6}, {"b", 2}}}};
    // Store 1 still carries b as 2 without having changed it, so that copy does not undo store 0's
    // removal.
    QTest::newRow("a key removed, another added by the other window")
        << QJsonObject{{"s", ab}}
        << StoreSteps{set(0, "s", QJsonObject{{"a", 1}}),
                      set(1, "s", QJsonObject{{"a", 1}, {"b", 2}, {"c", 3}}), written(1),
                      written(0)}
        << QJsonObject{{"s", QJsonObject{{"a", 1}, {"c", 3}}}};
    // Here store 1 does change b, to 5, after store 0 removed it. The removal is older and gives
    // way, although store 0 writes last.
    QTest::newRow("a removal older than the other window's change of that key")
        << QJsonObject{{"s", ab}}
        << StoreSteps{set(0, "s", QJsonObject{{"a", 1}}),
                      set(1, "s", QJsonObject{{"a", 1}, {"b", 5}}), written(1), written(0)}
        << QJsonObject{{"s", QJsonObject{{"a", 1}, {"b", 5}}}};
    // Merging by key would mix the two into width 1000 with maximized true, a state neither window
    // had. As a whole, the later section wins with width 900.
    QTest::newRow("the window's section as a whole")
        << QJsonObject{{"window", QJsonObject{{"width", 900}, {"maximized", false}}}}
        << StoreSteps{set(0, "window", QJsonObject{{"width", 1000}, {"maximized", false}}, whole),
                      set(1, "window", QJsonObject{{"width", 900}, {"maximized", true}}, whole),
                      written(0), written(1)}
        << QJsonObject{{"window", QJsonObject{{"width", 900}, {"maximized", true}}}};
    // /p3 was set after /p2, so it ends up last even though its store wrote first.
    QTest::newRow("page views page by page, the newest last")
        << QJsonObject{{"pageViews", QJsonArray{pageView("/p1", 100)}}}
        << StoreSteps{set(0, "pageViews", QJsonArray{pageView("/p1", 100), pageView("/p2", 200)},
                          views),
                      set(1, "pageViews", QJsonArray{pageView("/p1", 100), pageView("/p3", 300)},
                          views),
                      written(1), written(0)}
        << QJsonObject{{"pageViews", QJsonArray{pageView("/p1", 100), pageView("/p2", 200),
                                                pageView("/p3", 300)}}};
    // Store 0 changes just the order, making /p1 the newest. Store 1 then changes /p2 and adds
    // /p3, which puts both after /p1.
    QTest::newRow("a page seen again, unchanged, becomes the newest")
        << QJsonObject{{"pageViews", QJsonArray{pageView("/p1", 100), pageView("/p2", 200)}}}
        << StoreSteps{set(0, "pageViews", QJsonArray{pageView("/p2", 200), pageView("/p1", 100)},
                          views),
                      set(1, "pageViews",
                          QJsonArray{pageView("/p1", 100), pageView("/p2", 250),
                                     pageView("/p3", 300)},
                          views),
                      written(0), written(1)}
        << QJsonObject{{"pageViews", QJsonArray{pageView("/p1", 100), pageView("/p2", 250),
                                                pageView("/p3", 300)}}};
    // This list runs the other way. Store 0 moves /f2 to the front with page 4, then store 1 puts
    // /f3 before it; /f1, unchanged, drops to the end.
    QTest::newRow("pages of files file by file, the newest first")
        << QJsonObject{{"pageInFile",
                        QJsonObject{{"files", QJsonArray{filePage("/f1", 1), filePage("/f2", 2)}}}}}
        << StoreSteps{set(0, "pageInFile",
                          QJsonObject{
                              {"files", QJsonArray{filePage("/f2", 4), filePage("/f1", 1)}}},
                          files),
                      set(1, "pageInFile",
                          QJsonObject{{"files", QJsonArray{filePage("/f3", 3), filePage("/f1", 1),
                                                           filePage("/f2", 2)}}},
                          files),
                      written(1), written(0)}
        << QJsonObject{{"pageInFile",
                        QJsonObject{{"files", QJsonArray{filePage("/f3", 3), filePage("/f2", 4),
                                                         filePage("/f1", 1)}}}}};
}

// Both stores are made before the first step, so neither can start from what the other wrote.
void TestSettings::twoWindowsKeepEachOthersChanges() {
    QFETCH(QJsonObject, onDisk);
    QFETCH(StoreSteps, steps);
    QFETCH(QJsonObject, expected);
    QTemporaryDir folder;
    // An empty object stands for no file at all, not for a file holding an empty object.
    if (!onDisk.isEmpty())
        writeFile(folder.filePath("settings.json"), QJsonDocument(onDisk).toJson());
    SettingsStore stores[] = {SettingsStore(folder.path()), SettingsStore(folder.path())};
    // Sections named in the steps are added to the expected ones, so a section that should have
    // vanished is checked too: the expected value is then undefined.
    QStringList sections = expected.keys();
    for (const StoreStep &step : steps) {
        if (step.section.isEmpty()) {
            QVERIFY(stores[step.store].writeNow());
            continue;
        }
        stores[step.store].setSection(step.section, step.value, step.merge);
        sections << step.section;
    }
    const SettingsStore after(folder.path());
    for (const QString &section : sections)
        QCOMPARE(after.section(section), expected.value(section));
    QCOMPARE(filesIn(folder.path()), QStringList{QStringLiteral("settings.json")});
}

// Both writers are started before either is waited for, so their read, merge and write rounds can
// overlap.
void TestSettings::twoProcessesWritingAtOnceLoseNothing() {
    QTemporaryDir folder;
    constexpr int kKeys = 40;
    QList<QProcess *> writers;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")}) {
        auto *writer = new QProcess(this);
        writer->start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--writer"), folder.path(), name, QString::number(kKeys)});
        writers << writer;
    }
    for (QProcess *writer : writers) {
        QVERIFY(writer->waitForFinished(60000));
        // A writer exits with 1 as soon as one of its writes fails.
        QCOMPARE(writer->exitCode(), 0);
    }
    const QJsonObject keys = SettingsStore(folder.path()).section("keys").toObject();
    // Keys a0 to a39 and b0 to b39 make 80. One write that ignored the other process's keys could
    // leave fewer.
    QCOMPARE(keys.size(), 2 * kKeys);
    QCOMPARE(filesIn(folder.path()), QStringList{QStringLiteral("settings.json")});
}

void TestSettings::damagedFileIsKeptAsideAndToldOnce() {
    QTemporaryDir folder;
    // The message is compared with this path letter by letter, so it needs the platform's own
    // separators.
    const QString file = QDir::toNativeSeparators(folder.filePath("settings.json"));
    writeFile(file, kDamaged.toUtf8());
    // An older kept file is already there; the newer damaged one must take its place.
    writeFile(file + ".damaged", "an older damaged file");
    SettingsStore store(folder.path());
    // The spy is attached after the constructor has returned and still gets the signal, so the
    // store must report later, from the event loop.
    QSignalSpy told(&store, &SettingsStore::damagedFileKept);
    QTRY_COMPARE(told.size(), 1);
    QCOMPARE(told[0][0].toString(), "Файл настроек «" + file +
                                        "» повреждён и не прочитан: настройки начаты заново. "
                                        "Повреждённый файл сохранён как «" +
                                        file + ".damaged».");
    QCOMPARE(readFile(file + ".damaged"), kDamaged.toUtf8());
    QVERIFY(!QFile::exists(file));

    // Damaged again, by hand or another program: set aside again, but said only once a run.
    writeFile(file, "[]");
    // The array just written is valid JSON but not an object, and it counts as damaged too. This
    // time the store meets it while writing, not at start.
    store.setSection("window", 7);
    QVERIFY(store.writeNow());
    QCOMPARE(readFile(file + ".damaged"), QByteArray("[]"));
    QCOMPARE(SettingsStore(folder.path()).section("window").toInt(), 7);
    // Gives a late second signal time to arrive; without the pause the count could be checked too
    // soon.
    QTest::qWait(50);
    QCOMPARE(told.size(), 1);
}

void TestSettings::damagedFileIsToldInABoxAtStart() {
    WorkFolders folders;
    const QString settings = folders.path("config");
    writeFile(settings + "/settings.json", kDamaged.toUtf8());
    ModalAnswerer answer;
    // The answer is queued before the form exists, since the box comes up during its start.
    answer.messageBox();
    TForm1 form(folders.programFolder(), QString(), settings);
    form.show();
    QVERIFY(answer.waitDone());
    QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    QCOMPARE(answer.texts.size(), 1);
    QVERIFY2(answer.texts[0].startsWith("Файл настроек «" +
                                        QDir::toNativeSeparators(settings + "/settings.json") +
                                        "» повреждён"),
             qPrintable(answer.texts[0]));
    QCOMPARE(readFile(settings + "/settings.json.damaged"), kDamaged.toUtf8());
}

// The test, or one of the writers of the test of two processes: it sets count keys of its own
// in one section, writing each at once.
int main(int argc, char *argv[]) {
    // Five arguments: the program, --writer, the folder, the key prefix and the count.
    if (argc == 5 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        SettingsStore store(QString::fromLocal8Bit(argv[2]));
        // As a window does: its own changes on top of what it read at start.
        QJsonObject keys = store.section(QStringLiteral("keys")).toObject();
        // Each round writes the whole section again, so the two processes meet as many times as
        // possible.
        for (int i = 0; i < QByteArray(argv[4]).toInt(); ++i) {
            keys.insert(QString::fromLocal8Bit(argv[3]) + QString::number(i), i);
            store.setSection(QStringLiteral("keys"), keys);
            if (!store.writeNow())
                return 1;
        }
        return 0;
    }
    QApplication::setApplicationName(platform::kApplicationTitle);
    QApplication app(argc, argv);
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings.moc"
