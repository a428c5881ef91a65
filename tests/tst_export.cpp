// The table export ("сохранить csv") and the separator help ("?").
#include "app/export/tableconversion.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <csignal>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace testsupport;

namespace {

QString warning(int line, int previous, int current) {
    return QStringLiteral("Количество разделителей в строке №%1 не совпадает с предыдущей\r\n"
                          "В прежней: %2  В текущей%3")
        .arg(line)
        .arg(previous)
        .arg(current);
}

// The help as the user reads it; {sep} marks where the separator field's text goes.
const QString kHelpTemplate = QStringLiteral(
    "{sep} - Символ-разделитель полей\r\n"
    "\r\n"
    "В программе допускается вводить данные в виде,\r\n"
    "пригодном для импортирования в таблицы, или базы данных.\r\n"
    "\r\n"
    "Рекомендуется придерживаться следующих правил:\r\n"
    "1. Верхняя строка содержит описание полей.\r\n"
    "2. Поля разделяются символом-разделителем, единым для всего текста (можно менять).\r\n"
    "3. Символ разделителя уникальный для всего текста (запятая не разделитель, т.к. часто "
    "присутствует в тексте).\r\n"
    "4. Количество полей должно быть одинаковым для всего текста.\r\n"
    "\r\n"
    "ПРИМЕР: четыре поля с тремя введенными записями. Разделитель - ^\r\n"
    "\r\n"
    "Номер п/п{sep}Содержание{sep}Дата{sep}Примечания\r\n"
    "1{sep}Прибор бытовой{sep}12-07-2013{sep}Мясорубка\r\n"
    "2{sep}Прибор электрический{sep}04-09-2013{sep}Утюг\r\n"
    "3{sep}Моющие средства{sep}16-05-2013{sep}Pril\r\n"
    "\r\n"
    "При последующем импорте в LibreOffice Calc (или Excell), указать символ \"^\".\r\n"
    "\r\n"
    "Удерживайте клавишу [Alt] для перемещения окна с текстом");

// Restores a process limit when the test leaves, whatever the way out.
class FileSizeLimit {
public:
    // The limit holds for the whole process, not just for the export's file, so an object of this
    // class should live no longer than the action under test.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit keeps its saved value, so the destructor
        // can raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first, while the signal is still ignored. In the opposite order, a write
    // past the limit between the two calls could kill the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

// A small filesystem of its own on a folder, made read-only once the previous file is in it.
class ReadOnlyMount {
public:
    // Mounting needs privileges and may fail. The constructor only records the outcome, so the
    // caller has to ask mounted() before relying on the folder.
    explicit ReadOnlyMount(const QString &folder) : m_folder(QFile::encodeName(folder)) {
        // The new filesystem hides whatever the folder held before, so files the test needs there
        // must be written after this call.
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=1m") == 0;
    }
    // The unmount is lazy: the folder is detached at once, even if something still holds a file
    // open on it, and the temporary folder around it can then be deleted.
    ~ReadOnlyMount() {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // A read-only filesystem refuses root as well, which permission bits would not, and the mount
    // itself already needs root. The remount fails while a file on it is open for writing, so the
    // previous file must be closed by then.
    bool makeReadOnly() {
        return ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) ==
               0;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

} // namespace

// tableLine and wholeTextWalk call the conversion functions directly; the other tests click the
// window's buttons and compare the files and boxes that result. Qt Test runs each test once per
// row of the _data slot of the same name, with init() before every row.
class ExportTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Each row gets a fresh folder, so the checks that list a folder's files see only what
        // that row made. Replacing the pointer deletes the previous row's folder.
        m_folder.reset(new QTemporaryDir);
        QVERIFY(m_folder->isValid());
    }

    void tableLine_data() {
        QTest::addColumn<QByteArray>("separator");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected");
        // One more than the number of separators matched, so it is 1 even for a line without any.
        QTest::addColumn<int>("fieldCount");
        // The examples of the description, byte for byte.
        QTest::newRow("header") << QByteArray("^")
                                << QByteArray("Номер п/п^Содержание^Дата^Примечания")
                                << QByteArray(
                                       "\"Номер п/п\"^\"Содержание\"^\"Дата\"^\"Примечания\"")
                                << 4;
        QTest::newRow("record") << QByteArray("^")
                                << QByteArray("1^Прибор бытовой^12-07-2013^Мясорубка")
                                << QByteArray(
                                       "\"1\"^\"Прибор бытовой\"^\"12-07-2013\"^\"Мясорубка\"")
                                << 4;
        // Two separators make three fields; the first and the last are empty and still get their
        // quotes.
        QTest::newRow("empty fields at the ends")
            << QByteArray("^") << QByteArray("^x^") << QByteArray("\"\"^\"x\"^\"\"") << 3;
        QTest::newRow("empty line") << QByteArray("^") << QByteArray("") << QByteArray("\"\"") << 1;
        // Quotes inside a field are neither doubled nor escaped: the field is only wrapped in one
        // more pair.
        QTest::newRow("typed quotes stay") << QByteArray("^") << QByteArray("Pril \"Утюг\"")
                                           << QByteArray("\"Pril \"Утюг\"\"") << 1;
        QTest::newRow("spaces stay in the fields")
            << QByteArray("^") << QByteArray(" a ^ b ") << QByteArray("\" a \"^\" b \"") << 2;
        QTest::newRow("bar") << QByteArray("|") << QByteArray("a|b") << QByteArray("\"a\"|\"b\"")
                             << 2;
        // A separator of several bytes is matched whole, left to right, without overlap.
        QTest::newRow("two-byte character")
            << QByteArray("§") << QByteArray("a§b§в") << QByteArray("\"a\"§\"b\"§\"в\"") << 3;
        // The section sign is the bytes C2 A7 and the no-break space C2 A0. The shared first byte
        // must not count as a match, so the only separator found is the last two bytes: one field
        // holding the space, then an empty one.
        QTest::newRow("lead byte alone is no separator")
            << QByteArray("§") << QByteArray("\xC2\xA0§") << QByteArray("\"\xC2\xA0\"§\"\"") << 2;
        // After "a" and "b" the walk has used two pairs. The third caret in a row has no partner,
        // so "^c^d" is plain text and the count is 3.
        QTest::newRow("two carets") << QByteArray("^^") << QByteArray("a^^b^^^c^d")
                                    << QByteArray("\"a\"^^\"b\"^^\"^c^d\"") << 3;
        // The matches are at bytes 0 and 2, which gives three empty fields. Overlapping matches at
        // 0, 1 and 2 would give four.
        QTest::newRow("two carets, four in a row")
            << QByteArray("^^") << QByteArray("^^^^") << QByteArray("\"\"^^\"\"^^\"\"") << 3;
        // The pair at byte 0 is taken first, so the caret left over belongs to the second field,
        // not to the first.
        QTest::newRow("two carets, three in a row")
            << QByteArray("^^") << QByteArray("^^^") << QByteArray("\"\"^^\"^\"") << 2;
        QTest::newRow("empty separator never matches")
            << QByteArray("") << QByteArray("a^b") << QByteArray("\"a^b\"") << 1;
    }

    void tableLine() {
        QFETCH(QByteArray, separator);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        QFETCH(int, fieldCount);
        const TableLine converted = toTableLine(line, separator);
        QCOMPARE(converted.text, expected);
        QCOMPARE(converted.fieldCount, fieldCount);
    }

    void wholeTextWalk_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QList<int>>("fieldCounts");
        // No text means no lines: nothing is written and nothing reported. A lone line break, in
        // the next row, is one empty line and gives one record.
        QTest::newRow("empty text") << QByteArray() << QByteArray() << QList<int>{};
        QTest::newRow("one empty line")
            << QByteArray("\n") << QByteArray("\"\"\r\n") << QList<int>{1};
        QTest::newRow("no final break")
            << QByteArray("a^b\nc") << QByteArray("\"a\"^\"b\"\r\n\"c\"\r\n") << QList<int>{2, 1};
        // Same result as without the final break: it ends the last line and does not start an
        // empty third one.
        QTest::newRow("final break")
            << QByteArray("a^b\nc\n") << QByteArray("\"a\"^\"b\"\r\n\"c\"\r\n") << QList<int>{2, 1};
        QTest::newRow("empty lines inside")
            << QByteArray("\n\n^\n") << QByteArray("\"\"\r\n\"\"\r\n\"\"^\"\"\r\n")
            << QList<int>{1, 1, 2};
        // The table is three times the text: the output buffer has to grow on the way.
        QTest::newRow("separators only")
            << QByteArray("^^^^\n").repeated(3000)
            << QByteArray("\"\"^\"\"^\"\"^\"\"^\"\"\r\n").repeated(3000) << QList<int>(3000, 5);
    }

    void wholeTextWalk() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QFETCH(QList<int>, fieldCounts);
        QList<int> reported;
        QByteArray reportedLines;
        // A failed QCOMPARE in here leaves only the lambda, not the test. That line is then
        // missing from the reported lists, so the comparisons after the walk differ too.
        const QByteArray table = toTable(text, "^", [&](const ConvertedLine &line) {
            QCOMPARE(line.lineIndex, reported.size());
            // The table line handed over carries no line break; the \r\n appears only in the
            // finished table.
            QCOMPARE(line.tableLine, toTableLine(line.line, "^").text);
            reported << line.fieldCount;
            reportedLines += line.line.toByteArray() + '\n';
        });
        QCOMPARE(table, expected);
        QCOMPARE(reported, fieldCounts);
        // The lines reported are the text's own, in order.
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n';
        QCOMPARE(reportedLines, text);
    }

    void exportThroughTheWindow_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QByteArray>("expected");
        // The boxes expected, in order. An empty list means that the export must finish without
        // any.
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("worked example of the help")
            << "^"
            << "Номер п/п^Содержание^Дата^Примечания\n"
               "1^Прибор бытовой^12-07-2013^Мясорубка\n"
               "2^Прибор электрический^04-09-2013^Утюг\n"
               "3^Моющие средства^16-05-2013^Pril \"Утюг\""
            << QByteArray("\"Номер п/п\"^\"Содержание\"^\"Дата\"^\"Примечания\"\r\n"
                          "\"1\"^\"Прибор бытовой\"^\"12-07-2013\"^\"Мясорубка\"\r\n"
                          "\"2\"^\"Прибор электрический\"^\"04-09-2013\"^\"Утюг\"\r\n"
                          "\"3\"^\"Моющие средства\"^\"16-05-2013\"^\"Pril \"Утюг\"\"\r\n")
            << QStringList();
        QTest::newRow("one warning")
            << "^"
            << "a^b^c\nd^e" << QByteArray("\"a\"^\"b\"^\"c\"\r\n\"d\"^\"e\"\r\n")
            << QStringList{warning(1, 3, 2)};
        // Each line is compared with the one just before it, not with the first: "c" differs from
        // "a^b" (2, then 1), and "d^e" differs from "c" (1, then 2).
        QTest::newRow("a deviating line warns twice")
            << "^"
            << "a^b\nc\nd^e" << QByteArray("\"a\"^\"b\"\r\n\"c\"\r\n\"d\"^\"e\"\r\n")
            << QStringList{warning(1, 2, 1), warning(2, 1, 2)};
        // The first line has nothing before it in the text, so the box comes at "b^c". The lines
        // after it match their predecessor and stay silent.
        QTest::newRow("deviating first line")
            << "^"
            << "a\nb^c\nd^e\nf^g"
            << QByteArray("\"a\"\r\n\"b\"^\"c\"\r\n\"d\"^\"e\"\r\n"
                          "\"f\"^\"g\"\r\n")
            << QStringList{warning(1, 1, 2)};
        QTest::newRow("bar") << "|"
                             << "a|b" << QByteArray("\"a\"|\"b\"\r\n") << QStringList();
        QTest::newRow("section sign")
            << "§"
            << "a§b\nc§d§e" << QByteArray("\"a\"§\"b\"\r\n\"c\"§\"d\"§\"e\"\r\n")
            << QStringList{warning(1, 2, 3)};
        QTest::newRow("two carets") << "^^"
                                    << "a^^b\nc^d" << QByteArray("\"a\"^^\"b\"\r\n\"c^d\"\r\n")
                                    << QStringList{warning(1, 2, 1)};
        // Nothing is ever split, so each line is one field and the counts cannot differ.
        QTest::newRow("empty separator")
            << ""
            << "a^b\nc" << QByteArray("\"a^b\"\r\n\"c\"\r\n") << QStringList();
        // An empty pane still produces a file, of zero bytes.
        QTest::newRow("empty pane") << "^"
                                    << "" << QByteArray() << QStringList();
        QTest::newRow("final line break")
            << "^"
            << "a^b\nc^d\n"
            << QByteArray("\"a\"^\"b\"\r\n\"c\"^\"d\"\r\n") << QStringList();
        // An empty line counts as one field, the same as "a", so no warning comes.
        QTest::newRow("empty lines")
            << "^"
            << "\n\na" << QByteArray("\"\"\r\n\"\"\r\n\"a\"\r\n") << QStringList();
        // Qt's toPlainText() turns a no-break space into an ordinary one. This row fails if the
        // export takes the pane's text that way.
        QTest::newRow("no-break space kept")
            << "^"
            << "a\u00A0^b" << QByteArray("\"a\xC2\xA0\"^\"b\"\r\n") << QStringList();
    }

    void exportThroughTheWindow() {
        QFETCH(QString, separator);
        QFETCH(QString, pane);
        QFETCH(QByteArray, expected);
        QFETCH(QStringList, warnings);
        auto form = showForm(m_folder->path());
        const QString banner = form->ui.Label1->caption();
        form->ui.Edit1->setText(separator);
        form->ui.Memo1->setPlainText(pane);

        ModalAnswerer answer;
        // The answers are queued before the click because the dialogs open while the click is
        // being handled. The name is given without an extension; the export adds ".csv".
        answer.fileDialog(m_folder->filePath("table"));
        for (qsizetype i = 0; i < warnings.size(); ++i)
            answer.messageBox();
        QTest::mouseClick(form->ui.Button4, Qt::LeftButton);

        QCOMPARE(readFile(m_folder->filePath("table.csv")), expected);
        QCOMPARE(answer.texts, warnings);
        QCOMPARE(answer.titles, QStringList(warnings.size(), "Quillora"));
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        // The table export's flash; the banner and the resume file stay as they were.
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(form->Workspace.FlashLevel, 10);
        QCOMPARE(form->ui.Label1->caption(), banner);
        QVERIFY(!QFile::exists(form->ResumeFilePath()));
        // Hidden files are listed too, so that a temporary file left behind by the save, whose
        // name starts with a dot, would show.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"table.csv"});
    }

    void longWrappedLineIsOneRecord() {
        auto form = showForm(m_folder->path());
        const QString line = QStringLiteral("поле^").repeated(150) + QStringLiteral("конец");
        form->ui.Memo1->setPlainText(line + QStringLiteral("\nx"));
        form->ui.ScrollBar2->setValue(30);
        // Wait until the line really is wrapped on screen; with a single screen line the test
        // would prove nothing. The first block is the whole typed line, however many screen lines
        // it takes.
        QTRY_VERIFY(form->ui.Memo1->document()->firstBlock().layout()->lineCount() > 5);

        ModalAnswerer answer;
        // One box is queued, for the step from 151 fields to 1. A box at a wrap point would be one
        // too many.
        answer.fileDialog(m_folder->filePath("wide")).messageBox();
        QTest::mouseClick(form->ui.Button4, Qt::LeftButton);

        // 150 separators make 151 fields. Each repeat closes one field and opens the next, so only
        // the first opening quote and the last field's closing quote are added outside the
        // repetition.
        const QByteArray expected =
            "\"" + QStringLiteral("поле\"^\"").repeated(150).toUtf8() + "конец\"\r\n\"x\"\r\n";
        QCOMPARE(readFile(m_folder->filePath("wide.csv")), expected);
        // Only the real change of field count is reported, not the screen's wrap points.
        QCOMPARE(answer.texts, QStringList{warning(1, 151, 1)});
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    // Three exports from one window: the counts in Workspace survive from one to the next, while
    // the line index starts again at 0.
    void fieldCountCarriesOverBetweenExports() {
        auto form = showForm(m_folder->path());
        ModalAnswerer answer;
        form->ui.Memo1->setPlainText("a^b^c");
        answer.fileDialog(m_folder->filePath("first"));
        QTest::mouseClick(form->ui.Button4, Qt::LeftButton);
        QCOMPARE(form->Workspace.FieldCount, 3);

        // The first line of the next export compares with that count, and is never reported.
        form->ui.Memo1->setPlainText("d^e\nf^g");
        // No message box is queued: "d^e" has 2 fields against the 3 left by the first export, but
        // a text's first line raises no warning, and "f^g" matches it.
        answer.fileDialog(m_folder->filePath("second"));
        QTest::mouseClick(form->ui.Button4, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.texts, QStringList());
        // After an export the workspace describes its last line: index 1 for "f^g", with the
        // previous count taken from "d^e".
        QCOMPARE(form->Workspace.LineIndex, 1);
        QCOMPARE(form->Workspace.PrevFieldCount, 2);
        QCOMPARE(form->Workspace.FieldCount, 2);
        QCOMPARE(form->Workspace.CurrentLine, QByteArray("f^g"));
        QCOMPARE(form->Workspace.CsvLine, QByteArray("\"f\"^\"g\""));

        form->ui.Memo1->setPlainText("h");
        answer.fileDialog(m_folder->filePath("third"));
        QTest::mouseClick(form->ui.Button4, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(form->Workspace.LineIndex, 0);
        // Carried over from "f^g" of the second export. The counts 2 and 1 differ, yet index 0
        // keeps the box away.
        QCOMPARE(form->Workspace.PrevFieldCount, 2);
        QCOMPARE(form->Workspace.FieldCount, 1);
    }

    void chosenNameAndReplacedFile() {
        auto form = showForm(m_folder->path());
        // The extension is added even to a name that already ends in it, so choosing "t.csv"
        // writes "t.csv.csv".
        const QString target = m_folder->filePath("t.csv.csv");
        // Far longer than the 9 bytes of the new table, so a file overwritten without being
        // shortened would show its old tail.
        writeFile(target, QByteArray(1000, 'x'));
        form->ui.Memo1->setPlainText("a^b");
        ModalAnswerer answer;
        // Only the file dialog is answered: the existing file is replaced without a question.
        answer.fileDialog(m_folder->filePath("t.csv"));
        QTest::mouseClick(form->ui.Button4, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(readFile(target), QByteArray("\"a\"^\"b\"\r\n"));
        QVERIFY(!QFile::exists(m_folder->filePath("t.csv")));
    }

    void cancelledDialogIsSilent() {
        auto form = showForm(m_folder->path());
        ModalAnswerer answer;
        answer.cancelFileDialog();
        QTest::mouseClick(form->ui.Button4, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QVERIFY(!form->Timer1->isActive());
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void failedExportKeepsThePreviousFile_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("read-only folder") << "mount"
                                          << "Access denied";
        QTest::newRow("disk full midway") << "limit"
                                          << "Disk Full";
    }

    void failedExportKeepsThePreviousFile() {
        QFETCH(QString, how);
        QFETCH(QString, errorText);
        // A subfolder, so that the mount covers only the export's target and the window's own
        // folder stays writable.
        const QString folder = m_folder->filePath("out");
        QVERIFY(QDir().mkpath(folder));
        // Declared before the form, so that it is destroyed after it: the window is gone before
        // the folder is unmounted.
        std::optional<ReadOnlyMount> mount;
        // The mount has to come before the previous file is written, or it would hide that file.
        if (how == "mount" && !mount.emplace(folder).mounted())
            QSKIP("mounting a filesystem is not allowed here (needs root in its own namespace)");
        const QByteArray previous("\"old\"\r\n");
        writeFile(folder + "/t.csv", previous);
        if (mount)
            QVERIFY(mount->makeReadOnly());

        auto form = showForm(m_folder->path());
        // 2000 lines of 24 bytes become 58000 bytes of table, well past the 4096 allowed, so the
        // write fails partway. Every line has two fields, so no warning box comes before the error
        // box.
        form->ui.Memo1->setPlainText(QStringLiteral("новая^строка\n").repeated(2000));
        ModalAnswerer answer;
        answer.fileDialog(folder + "/t").errorBoxOk();
        {
            // The inner block lifts the limit right after the click, because the checks below and
            // the test log write under the same process limit.
            std::optional<FileSizeLimit> limit;
            if (how == "limit")
                limit.emplace(4096);
            QTest::mouseClick(form->ui.Button4, Qt::LeftButton);
        }
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        // Running into the size limit is reported with the same words as a full disk.
        QCOMPARE(answer.texts, QStringList{errorText + ".\n\nPress OK to ignore and risk data "
                                                       "corruption.\nPress Cancel to kill the "
                                                       "program."});
        QCOMPARE(readFile(folder + "/t.csv"), previous);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"t.csv"});
        QVERIFY(!form->Timer1->isActive()); // no flash for a failed export
    }

    void separatorHelp_data() {
        QTest::addColumn<QString>("separator");
        QTest::newRow("caret") << "^";
        QTest::newRow("bar") << "|";
        // With an empty field the help's example columns run together; no default separator is put
        // in.
        QTest::newRow("empty") << "";
        QTest::newRow("several characters") << "§§";
    }

    void separatorHelp() {
        QFETCH(QString, separator);
        auto form = showForm(m_folder->path());
        form->ui.Edit1->setText(separator);
        ModalAnswerer answer;
        answer.messageBox();
        QTest::mouseClick(form->ui.Button5, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(answer.titles, QStringList{"Quillora"});
        // The template is copied because replace() changes the string in place. The carets written
        // out in the template stay carets whatever the field holds; only the {sep} marks follow
        // it.
        QCOMPARE(answer.texts, QStringList{QString(kHelpTemplate).replace("{sep}", separator)});
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

QUILLORA_TEST_MAIN(ExportTest)
#include "tst_export.moc"
