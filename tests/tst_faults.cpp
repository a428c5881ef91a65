// Faults injected under the real window: full disks, write-protected files, a save killed
// halfway, and hostile resume files. Whatever happens, the previous file stays as it was, the
// error box names the failure, the later steps do not run, and the window goes on working.
#include "app/banner.h"
#include "app/export/tableconversion.h"
#include "app/textpane/textcodec.h"
#include "platform/fileerrors.h"
#include "platform/messagebox.h"
#include "platform/picturebox.h"
#include "platform/pictureloader.h"
#include "platform/textfiles.h"
#include "savefaults.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/testmain.h"
#include "tinyfs.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

// Runs the enclosed steps as the user "nobody" when the tests run as root, so that a file's
// permissions bind as they do for the people who use the program (root writes through them).
// The saved user id stays root's, so the destructor can switch back.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (::geteuid() != 0)
            return;
        if (::setresgid(65534, 65534, 0) != 0)
            return;
        if (::setresuid(65534, 65534, 0) != 0) {
            [[maybe_unused]] const int back = ::setresgid(0, 0, 0);
            return;
        }
        m_switched = true;
    }
    ~AsOrdinaryUser() {
        if (!m_switched)
            return;
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0)
            qFatal("cannot return to root after running as nobody");
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    bool m_switched = false;
};

// The process's peak resident memory since the last reset, in bytes.
qint64 peakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

void resetPeakResidentBytes() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// The texts of the save that gets killed: distinct in every line, so that a mixture or a
// truncation cannot pass for either.
QString killedSaveText(const char *prefix, int lines) {
    QString text;
    text.reserve(qsizetype(lines) * 64);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("%1 line %2: строка текста, которую пишут при сохранении\n")
                    .arg(QLatin1String(prefix))
                    .arg(i, 7, 10, QLatin1Char('0'));
    return text;
}
const int kOldLines = 20000;  // about 1.5 MB
const int kNewLines = 400000; // about 30 MB

// The sizes of the save's temporary files in a folder: those under the platform layer's hidden
// names, and the unnamed ones that the saving process holds open there (one file counted once).
QList<qint64> temporarySaveSizes(const QByteArray &folder, qint64 pid) {
    QMap<ino_t, qint64> sizes;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strncmp(entry->d_name, ".quillora-save-", 15) != 0)
                continue;
            struct stat info {};
            if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0)
                sizes.insert(info.st_ino, qint64(info.st_size));
        }
        ::closedir(dir);
    }
    const QByteArray handles = "/proc/" + QByteArray::number(pid) + "/fd/";
    if (DIR *dir = ::opendir(handles.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            char target[PATH_MAX];
            const QByteArray link = handles + entry->d_name;
            const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
            struct stat info {};
            if (length > 0 && QByteArray(target, length).startsWith(folder + "/#") &&
                ::stat(link.constData(), &info) == 0)
                sizes.insert(info.st_ino, qint64(info.st_size));
        }
        ::closedir(dir);
    }
    return sizes.values();
}

// A small page-like picture as one of Qt's writers encodes it.
QByteArray encodedPicture(const char *format, bool grey = false) {
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, (x ^ y) * 8));
    if (grey)
        picture.convertTo(QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, format))
        qFatal("no %s writer", format);
    return bytes;
}

// A GIF (Qt has no GIF writer): two colours, 16 × 16 pixels of data, the size in its headers
// as claimed. The data restarts the code table every two pixels, so the codes stay 3 bits wide.
QByteArray gifPicture(quint16 width, quint16 height) {
    const auto le16 = [](QByteArray &out, quint16 value) {
        out += char(value & 0xFF);
        out += char(value >> 8);
    };
    QByteArray out("GIF89a");
    le16(out, width);
    le16(out, height);
    out += QByteArray("\x80\x00\x00", 3);             // a global table of two colours
    out += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6); // black, white
    out += ',';
    le16(out, 0);
    le16(out, 0);
    le16(out, width);
    le16(out, height);
    out += '\0';
    out += '\x02'; // minimum code size: codes 0..3 colours, 4 clear, 5 end
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    const auto code = [&](quint32 value) {
        bits |= value << count;
        count += 3;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    for (int pixel = 0; pixel < 16 * 16; ++pixel) {
        if (pixel % 2 == 0)
            code(4);
        code(((pixel / 16) ^ pixel) & 1);
    }
    code(5);
    if (count > 0)
        data += char(bits & 0xFF);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out += char(block.size());
        out += block;
    }
    out += '\0';
    out += ';';
    return out;
}

quint32 crc32(QByteArrayView bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian32(QByteArray &bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

quint32 littleEndian(const QByteArray &bytes, qsizetype at, int width) {
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

void putLittleEndian(QByteArray &bytes, qsizetype at, quint32 value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

// The same pictures with headers that claim 30000 × 30000 pixels over the few bytes of data.
QByteArray claimingHugeSize(const QByteArray &picture, const QByteArray &format) {
    constexpr quint32 huge = 30000;
    QByteArray bytes = picture;
    if (format == "png") {
        putBigEndian32(bytes, 16, huge); // IHDR: width, height, then its CRC over type and data
        putBigEndian32(bytes, 20, huge);
        putBigEndian32(bytes, 29, crc32(QByteArrayView(bytes).sliced(12, 17)));
    } else if (format == "bmp") {
        putLittleEndian(bytes, 18, huge, 4);
        putLittleEndian(bytes, 22, huge, 4);
    } else if (format == "jpeg") {
        const qsizetype frame = bytes.indexOf("\xFF\xC0");
        bytes[frame + 5] = char(huge >> 8);
        bytes[frame + 6] = char(huge & 0xFF);
        bytes[frame + 7] = char(huge >> 8);
        bytes[frame + 8] = char(huge & 0xFF);
    } else if (format == "tiff") {
        // Little-endian: the first directory's ImageWidth and ImageLength entries.
        const qsizetype directory = littleEndian(bytes, 4, 4);
        const int entries = int(littleEndian(bytes, directory, 2));
        for (int i = 0; i < entries; ++i) {
            const qsizetype entry = directory + 2 + 12 * i;
            const quint32 tag = littleEndian(bytes, entry, 2);
            const int width = littleEndian(bytes, entry + 2, 2) == 3 ? 2 : 4; // SHORT or LONG
            if (tag == 256 || tag == 257)
                putLittleEndian(bytes, entry + 8, huge, width);
        }
    }
    return bytes;
}

// The injected faults of saveFailures' rows; a full disk is a real one.
SaveFaults faultsFor(const QString &fault) {
    SaveFaults faults;
    faults.noRoomReservation = fault.endsWith("no room reservation");
    faults.roomClaimedInPart = fault == "half the room claimed, then ENOSPC";
    if (fault.startsWith("ENOSPC after 5000 bytes"))
        faults.writeFailsAt = 5000;
    if (fault == "EIO on write after 5000 bytes") {
        faults.writeFailsAt = 5000;
        faults.writeError = EIO;
    }
    if (fault == "EIO on fsync" || fault == "EIO on every fsync")
        faults.syncError = EIO;
    faults.syncAlwaysFails = fault == "EIO on every fsync";
    if (fault == "EIO on close")
        faults.closeError = EIO;
    if (fault == "EXDEV on rename")
        faults.renameError = EXDEV;
    return faults;
}

} // namespace

class FaultsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        QVERIFY(QDir().mkpath(programFolder()));
        QVERIFY(QDir().mkpath(docs()));
    }

    void fullDisk_data() {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<qsizetype>("length"); // of the new text
        QTest::addColumn<qint64>("room");      // left on the disk before the click
        // The text save alone on a full disk: tst_textpane's failedSaveKeepsThePreviousFile.
        QTest::newRow("table export, text under 16 KiB") << "export" << qsizetype(1000) << 0LL;
        QTest::newRow("table export, text over 16 KiB, part of it fits")
            << "export" << qsizetype(40000) << 8192LL;
        // The text takes the disk's last room, so the resume file beside it finds none.
        QTest::newRow("resume file after a text under 16 KiB")
            << "resume" << qsizetype(5000) << 5000LL;
        QTest::newRow("resume file after a text over 16 KiB")
            << "resume" << qsizetype(40000) << 40000LL;
    }

    void fullDisk() {
        QFETCH(QString, writer);
        QFETCH(qsizetype, length);
        QFETCH(qint64, room);
        TinyFilesystem disk(512 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString program = disk.filePath("program");
        const QString folder = disk.filePath("docs");
        QVERIFY(QDir().mkpath(program) && QDir().mkpath(folder));
        const QString text = folder + "/a.txt";
        const QString table = folder + "/t.csv";
        const QString resume = program + "/vellodex.ini";
        // The resume file names a text file that is gone: the quick save recreates it.
        const QByteArray previousResume = text.toUtf8() + "\r\nвстроенное\r\n";
        const QByteArray previousTable("\"old\"^\"table\"\r\n");
        writeFile(resume, previousResume);
        writeFile(table, previousTable);

        auto form = showForm(program);
        QCOMPARE(form->Workspace.TextFileName, text);
        const QString newText(length, QLatin1Char('n'));
        form->ui.Memo1->setPlainText(newText);
        const QString bannerBefore = form->ui.Label1->caption();
        QVERIFY(disk.fill(room));
        const QStringList filesBefore = filesIn(folder);

        const auto act = [&](ModalAnswerer &answer, bool fails) {
            if (writer == "export")
                answer.fileDialog(folder + "/t");
            if (fails)
                answer.errorBoxOk();
            if (writer == "export")
                QTest::mouseClick(form->ui.Button4, Qt::LeftButton);
            else
                doubleClickPane(form.get());
        };
        {
            ModalAnswerer answer;
            act(answer, true);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            QCOMPARE(answer.texts, QStringList{platform::errorBoxText("Disk Full")});
        }
        QCOMPARE(readFile(resume), previousResume);
        QCOMPARE(filesIn(program), QStringList{"vellodex.ini"});
        if (writer == "export") {
            QCOMPARE(readFile(table), previousTable);
            QCOMPARE(filesIn(folder), filesBefore);
        } else {
            // The text was written before the resume file failed.
            QCOMPARE(readFile(text), newText.toUtf8());
        }
        QCOMPARE(form->ui.Label1->caption(), bannerBefore);
        QVERIFY(!form->Timer1->isActive());

        // Room again: the same gesture now goes through.
        QVERIFY(disk.freeRoom());
        {
            ModalAnswerer answer;
            act(answer, false);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        }
        if (writer == "export")
            QCOMPARE(readFile(table), toTable(newText.toUtf8(), "^"));
        else
            QCOMPARE(readFile(resume), previousResume);
        QVERIFY(form->Timer1->isActive());
    }

    void readOnlyFile_data() {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("error"); // %1: the text file's path
        QTest::newRow("text save") << "text"
                                   << "Unable to create file \"%1\"";
        QTest::newRow("resume file") << "resume"
                                     << "Access denied";
        QTest::newRow("table export") << "export"
                                      << "Access denied";
        // A read-only filesystem under each of them: tst_textpane's failedSaveKeepsThePreviousFile
        // and failedResumeWriteStopsTheSave, tst_export's failedExportKeepsThePreviousFile.
    }

    void readOnlyFile() {
        QFETCH(QString, writer);
        QFETCH(QString, error);
        // Folders anyone may write in: only the file's own protection stands in the way.
        QVERIFY(QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ReadOther |
                                                            QFile::ExeOther));
        QCOMPARE(::chmod(QFile::encodeName(programFolder()).constData(), 0777), 0);
        QCOMPARE(::chmod(QFile::encodeName(docs()).constData(), 0777), 0);
        const QString text = docs() + "/a.txt";
        const QString protectedFile = writer == "text"     ? text
                                      : writer == "resume" ? resumeFile()
                                                           : docs() + "/t.csv";
        const QByteArray previous = writer == "resume"
                                        ? (docs() + "/old.txt\r\nвстроенное\r\n").toUtf8()
                                        : QByteArray("the previous content\r\n");
        writeFile(protectedFile, previous);
        const QByteArray protectedPath = QFile::encodeName(protectedFile);
        QCOMPARE(::chmod(protectedPath.constData(), 0444), 0);

        auto form = showForm(programFolder());
        form->ui.Memo1->setPlainText(QStringLiteral("a^b"));
        const QString bannerBefore = form->ui.Label1->caption();
        const auto act = [&](ModalAnswerer &answer, bool fails) {
            answer.fileDialog(docs() + (writer == "export" ? "/t" : "/a"));
            if (fails)
                answer.errorBoxOk();
            QTest::mouseClick(writer == "export" ? form->ui.Button4 : form->ui.Button3,
                              Qt::LeftButton);
        };
        {
            ModalAnswerer answer;
            AsOrdinaryUser ordinary;
            act(answer, true);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            QCOMPARE(answer.texts, QStringList{platform::errorBoxText(
                                       error.contains("%1") ? error.arg(text) : error)});
        }
        QCOMPARE(readFile(protectedFile), previous);
        // Nothing left beside the protected file; a.txt is the text written before the resume file.
        QCOMPARE(filesIn(docs()), QStringList{writer == "export" ? "t.csv" : "a.txt"});
        if (writer != "resume")
            QCOMPARE(readFile(resumeFile()), QByteArray("<missing>"));
        QCOMPARE(form->ui.Label1->caption(), bannerBefore);
        QVERIFY(!form->Timer1->isActive());

        // Once the file may be written, the same gesture goes through.
        QCOMPARE(::chmod(protectedPath.constData(), 0666), 0);
        {
            ModalAnswerer answer;
            AsOrdinaryUser ordinary;
            act(answer, false);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        }
        QCOMPARE(readFile(protectedFile), writer == "export" ? QByteArray("\"a\"^\"b\"\r\n")
                                          : writer == "text"
                                              ? QByteArray("a^b")
                                              : (text + "\r\nвстроенное\r\n").toUtf8());
        QVERIFY(form->Timer1->isActive());
    }

    void saveFailures_data() {
        QTest::addColumn<QString>("writer");   // text, export or resume
        QTest::addColumn<bool>("inPlace");     // a folder where only the file may be written
        QTest::addColumn<qsizetype>("length"); // of the new content, in bytes
        QTest::addColumn<QString>("fault");    // see faultsFor()
        QTest::addColumn<QString>("error");    // %1: the path of the file that failed
        const auto expected = [](const QString &writer, const QString &fault) -> QString {
            const bool stream = writer == "text";
            if (fault.startsWith("EIO"))
                return stream ? "Stream write error" : "Disk write error";
            if (fault == "EXDEV on rename")
                return stream ? "Unable to create file \"%1\"" : "Cannot rename across drives";
            return stream ? "Stream write error" : "Disk Full";
        };
        for (const QString writer : {"text", "export", "resume"}) {
            // The file itself, on a real full disk (8 KiB left) and as written by a short write.
            for (const qsizetype length : {qsizetype(14000), qsizetype(40000)})
                for (const QString fault :
                     {"full disk", "full disk, no room reservation", "ENOSPC after 5000 bytes",
                      "ENOSPC after 5000 bytes, no room reservation"})
                    QTest::addRow("%s in place, %lld bytes, %s", qPrintable(writer),
                                  qlonglong(length), qPrintable(fault))
                        << writer << true << length << fault << expected(writer, fault);
            for (const QString fault :
                 {"half the room claimed, then ENOSPC", "EIO on write after 5000 bytes",
                  "EIO on fsync", "EIO on close"})
                QTest::addRow("%s in place, %s", qPrintable(writer), qPrintable(fault))
                    << writer << true << qsizetype(14000) << fault << expected(writer, fault);
            // Beside the file; the full disk there: fullDisk and tst_textpane.
            for (const QString fault : {"EIO on fsync", "EIO on close", "EXDEV on rename"})
                QTest::addRow("%s beside, %s", qPrintable(writer), qPrintable(fault))
                    << writer << false << qsizetype(14000) << fault << expected(writer, fault);
        }
        // A disk that fails every sync: the program cannot know what the file holds, and says so.
        QTest::newRow("text in place, EIO on every fsync")
            << "text" << true << qsizetype(14000) << "EIO on every fsync"
            << platform::previousContentLostText("%1");
    }

    // Whatever fails, and wherever the new content is written, the previous file keeps its
    // bytes and its length, the error box names the failure, and the later steps do not run.
    void saveFailures() {
        QFETCH(QString, writer);
        QFETCH(bool, inPlace);
        QFETCH(qsizetype, length);
        QFETCH(QString, fault);
        QFETCH(QString, error);
        TinyFilesystem disk(512 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString program = disk.filePath("program");
        const QString folder = disk.filePath("docs");
        QVERIFY(QDir().mkpath(program) && QDir().mkpath(folder));
        // The text file of the resume row lives elsewhere: it is written before the resume file.
        const QString text = writer == "resume" ? docs() + "/a.txt" : folder + "/a.txt";
        const QString resume = program + "/vellodex.ini";
        const QString target = writer == "text"     ? text
                               : writer == "export" ? folder + "/t.csv"
                                                    : resume;
        // Distinct lines with multi-byte characters, so that any mixture shows.
        const auto lines = [](const char *prefix, qsizetype bytes) {
            QByteArray out;
            for (int i = 0; out.size() < bytes; ++i)
                out += QByteArray(prefix) + " строка " + QByteArray::number(i) + "^поле\n";
            return out; // whole lines: no character cut in two
        };
        const QByteArray oldPicture = lines("старая", 1400).replace('\n', ' ');
        const QByteArray previousResume = text.toUtf8() + "\r\n" + oldPicture + "\r\n";
        const QByteArray previous =
            writer == "resume" ? previousResume : lines("прежняя", 1470).replace("\n", "\r\n");
        writeFile(resume, previousResume);
        writeFile(target, previous);
        QVERIFY(QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ReadOther |
                                                            QFile::ExeOther));
        for (const QString &path : {program, folder})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), inPlace ? 0755 : 0777), 0);
        QCOMPARE(::chmod(QFile::encodeName(docs()).constData(), 0777), 0);
        for (const QString &file : {resume, target})
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);

        auto form = showForm(program);
        QCOMPARE(form->Workspace.TextFileName, text);
        const QByteArray newContent = lines("новая", length);
        if (writer == "resume")
            form->Workspace.ImageFileName = QString::fromUtf8(newContent).replace('\n', ' ');
        else
            form->ui.Memo1->setPlainText(QString::fromUtf8(newContent));
        const QString bannerBefore = form->ui.Label1->caption();
        if (fault.startsWith("full disk"))
            QVERIFY(disk.fill(8192));
        const QString targetFolder = QFileInfo(target).path();
        const QStringList filesBefore = filesIn(targetFolder);
        const qint64 freeBefore = disk.freeBytes();

        const auto act = [&](ModalAnswerer &answer, bool fails) {
            if (writer == "export")
                answer.fileDialog(folder + "/t");
            if (fails)
                answer.errorBoxOk();
            AsOrdinaryUser ordinary;
            if (writer == "export")
                QTest::mouseClick(form->ui.Button4, Qt::LeftButton);
            else
                doubleClickPane(form.get());
        };
        {
            InjectedSaveFaults injected(targetFolder, faultsFor(fault));
            ModalAnswerer answer;
            act(answer, true);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
            QCOMPARE(answer.texts, QStringList{platform::errorBoxText(
                                       error.contains("%1") ? error.arg(target) : error)});
        }
        if (fault != "EIO on every fsync")
            QCOMPARE(readFile(target), previous); // bytes and length
        QCOMPARE(filesIn(targetFolder), filesBefore);
        QCOMPARE(disk.freeBytes(), freeBefore); // whatever room was claimed is given back
        if (writer != "resume")
            QCOMPARE(readFile(resume), previousResume);
        QCOMPARE(form->ui.Label1->caption(), bannerBefore);
        QVERIFY(!form->Timer1->isActive());

        // Room again and no fault: the same gesture goes through.
        if (fault.startsWith("full disk"))
            QVERIFY(disk.freeRoom());
        {
            ModalAnswerer answer;
            act(answer, false);
            QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        }
        const QByteArray written =
            writer == "text" ? encodeTextFile(QString::fromUtf8(newContent))
            : writer == "export"
                ? toTable(newContent, "^")
                : text.toUtf8() + "\r\n" + QByteArray(newContent).replace('\n', ' ') + "\r\n";
        QCOMPARE(readFile(target), written);
        QCOMPARE(filesIn(targetFolder), filesBefore);
        QVERIFY(form->Timer1->isActive());
    }

    void killedDuringASave_data() {
        QTest::addColumn<bool>("whileWriting"); // else once all is written, before it is in place
        QTest::addColumn<bool>("unnamedFiles"); // the folder's file system has O_TMPFILE
        QTest::newRow("while the new text is written") << true << true;
        QTest::newRow("after the new text is written") << false << true;
        QTest::newRow("while written, no unnamed files") << true << false;
        QTest::newRow("after written, no unnamed files") << false << false;
    }

    // A child process quick-saves a large text and is killed in the middle. At the next start
    // the pane holds the previous text or the new one, whole, and no temporary is left; the
    // next save leaves none either.
    void killedDuringASave() {
        QFETCH(bool, whileWriting);
        QFETCH(bool, unnamedFiles);
        const QString childFolder = qEnvironmentVariable("QUILLORA_KILLED_SAVE_FOLDER");
        if (!childFolder.isEmpty()) {
            SaveFaults faults;
            faults.noUnnamedFiles = !unnamedFiles;
            const InjectedSaveFaults injected(childFolder + "/docs", faults);
            auto form = showForm(childFolder + "/program");
            form->ui.Memo1->setPlainText(killedSaveText("new", kNewLines));
            std::puts("saving");
            std::fflush(stdout);
            doubleClickPane(form.get());
            std::puts("saved");
            return;
        }

        const QString target = docs() + "/page.txt";
        const QString oldText = killedSaveText("old", kOldLines);
        const QString newText = killedSaveText("new", kNewLines);
        const QByteArray oldBytes = encodeTextFile(oldText);
        const qint64 newSize = encodeTextFile(newText).size();
        const QByteArray resume = target.toUtf8() + "\r\nвстроенное\r\n";
        writeFile(resumeFile(), resume);

        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            writeFile(target, oldBytes);
            for (const QString &leftover : filesIn(docs()))
                if (leftover != "page.txt")
                    QVERIFY(QFile::remove(docs() + "/" + leftover));

            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("QUILLORA_KILLED_SAVE_FOLDER", m_folder->path());
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("killedDuringASave:") + QTest::currentDataTag()});
            QVERIFY(child.waitForStarted());
            while (!child.readAllStandardOutput().contains("saving"))
                QVERIFY2(child.waitForReadyRead(120000), "the child never began to save");
            // Watch the save's temporary file closely and kill at the chosen moment.
            const QByteArray folder = QFile::encodeName(docs());
            QElapsedTimer watch;
            watch.start();
            while (child.state() == QProcess::Running && watch.elapsed() < 60000) {
                const QList<qint64> sizes = temporarySaveSizes(folder, child.processId());
                if (sizes.size() == 1 &&
                    (whileWriting ? sizes[0] > 0 && sizes[0] < newSize : sizes[0] == newSize)) {
                    ::kill(pid_t(child.processId()), SIGKILL);
                    caught = true;
                    break;
                }
            }
            QVERIFY(child.waitForFinished(60000));
            if (caught)
                QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            // An unnamed temporary goes with the process that was writing it.
            if (caught && whileWriting && unnamedFiles)
                QCOMPARE(filesIn(docs()), QStringList{"page.txt"});

            // The next start: the previous text or the new one, never a mixture, and nothing
            // left beside it.
            auto form = showForm(programFolder());
            QCOMPARE(form->Workspace.TextFileName, target);
            const QString restored = form->ui.Memo1->wholeText();
            QVERIFY2(
                restored == oldText || restored == newText,
                qPrintable(
                    QStringLiteral("restored %1 characters, neither text").arg(restored.size())));
            QCOMPARE(readFile(resumeFile()), resume);
            if (whileWriting && caught)
                QCOMPARE(restored, oldText);
            QCOMPARE(filesIn(docs()), QStringList{"page.txt"});

            // The next save, in a folder with or without unnamed files.
            SaveFaults faults;
            faults.noUnnamedFiles = !unnamedFiles;
            const InjectedSaveFaults injected(docs(), faults);
            form->ui.Memo1->moveCursor(QTextCursor::End);
            QTest::keyClicks(form->ui.Memo1, QStringLiteral("ok"));
            doubleClickPane(form.get());
            QCOMPARE(readFile(target), encodeTextFile(restored + "ok"));
            QCOMPARE(filesIn(docs()), QStringList{"page.txt"});
        }
        QVERIFY2(caught, "the save was never caught at the chosen moment");
    }

    // Where no unnamed file can be made, each save clears the folder of what killed saves left,
    // and only that: a temporary that a save holds (another window's, or this window's on the
    // other thread) stays and finishes.
    void staleTemporariesCleared() {
        const QString folder = docs();
        writeFile(folder + "/.quillora-save-dead", QByteArray(10000, 'd'));
        writeFile(folder + "/.quillora-save-live", "being written");
        writeFile(folder + "/notes.txt", "kept");
        QVERIFY(QFile::link(folder + "/notes.txt", folder + "/.quillora-save-link"));
        QVERIFY(QDir().mkdir(folder + "/.quillora-save-folder"));
        const int live = ::open(QFile::encodeName(folder + "/.quillora-save-live").constData(),
                                O_RDWR | O_CLOEXEC);
        QVERIFY(live >= 0);
        QCOMPARE(::flock(live, LOCK_EX), 0);

        SaveFaults faults;
        faults.noUnnamedFiles = true;
        const InjectedSaveFaults injected(folder, faults);
        constexpr int kSavesEach = 300;
        std::atomic<int> failed = 0;
        const auto saveMany = [&](const QString &name) {
            const QString path = folder + "/" + name;
            for (int i = 0; i < kSavesEach; ++i) {
                try {
                    platform::saveWholeFile(QFile::encodeName(path), QByteArray::number(i),
                                            platform::FileErrorTexts::Stream, path);
                } catch (const std::exception &) {
                    ++failed;
                }
            }
        };
        std::thread other(saveMany, QStringLiteral("b.txt"));
        saveMany(QStringLiteral("a.txt"));
        other.join();
        ::close(live);

        QCOMPARE(failed.load(), 0);
        QCOMPARE(filesIn(folder), QStringList({".quillora-save-link", ".quillora-save-live",
                                               "a.txt", "b.txt", "notes.txt"}));
        QVERIFY(QFileInfo(folder + "/.quillora-save-folder").isDir());
        QCOMPARE(readFile(folder + "/.quillora-save-live"), QByteArray("being written"));
        QCOMPARE(readFile(folder + "/a.txt"), QByteArray::number(kSavesEach - 1));
        QCOMPARE(readFile(folder + "/notes.txt"), QByteArray("kept"));
    }

    // Saves on two threads at once (the UI thread's and the recovery writer's) give every new
    // file the mode the umask gives, and leave the umask as it was.
    void savesOnTwoThreadsKeepTheUmask() {
        const QTemporaryDir folder(QStringLiteral("/dev/shm/quillora-umask-XXXXXX"));
        QVERIFY(folder.isValid());
        const mode_t before = ::umask(022);
        constexpr int kSavesEach = 3000;
        const auto saveMany = [&](char thread) {
            for (int i = 0; i < kSavesEach; ++i) {
                const QString path = folder.filePath(QStringLiteral("%1-%2").arg(thread).arg(i));
                platform::saveWholeFile(QFile::encodeName(path), "x",
                                        platform::FileErrorTexts::Stream, path);
            }
        };
        std::thread other(saveMany, 'b');
        saveMany('a');
        other.join();
        const mode_t after = ::umask(before);
        QCOMPARE(after, mode_t(022));
        int wrong = 0;
        for (const QString &name : QDir(folder.path()).entryList(QDir::Files)) {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(folder.filePath(name)).constData(), &info), 0);
            wrong += (info.st_mode & 0777) != 0644;
        }
        QCOMPARE(wrong, 0);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2 * kSavesEach);
    }

    void hostileResumeFiles_data() {
        // In the resume bytes and the expected names, DOCS stands for the documents folder.
        QTest::addColumn<QString>("special"); // how the resume file or a named file is made
        QTest::addColumn<QByteArray>("resume");
        QTest::addColumn<QString>("textFileName");
        QTest::addColumn<QString>("imageFileName");
        QTest::addColumn<QString>("error"); // the error box at start; %1: the resume file
        const QString gone = QStringLiteral("DOCS/gone.txt");
        // The text line naming a FIFO, a folder or /dev/zero, NUL bytes and a byte-order mark:
        // tst_resume's restoreAtStart; a text too large to edit: its tooLargeTextAtStart.
        QTest::newRow("picture line names a FIFO") << "fifo"
                                                   << QByteArray("DOCS/gone.txt\r\n"
                                                                 "DOCS/fifo\r\n")
                                                   << gone << "DOCS/fifo"
                                                   << "";
        QTest::newRow("picture line names a folder")
            << "" << QByteArray("DOCS/gone.txt\r\nDOCS\r\n") << gone << "DOCS"
            << "";
        QTest::newRow("picture line names /dev/zero")
            << "" << QByteArray("DOCS/gone.txt\r\n/dev/zero\r\n") << gone << "/dev/zero"
            << "";
        QTest::newRow("text line names a 2 GiB sparse file")
            << "sparse text" << QByteArray("DOCS/sparse.txt\r\nDOCS/p.jpg\r\n") << NotSpecifiedMark
            << "DOCS/p.jpg"
            << "Файл \"DOCS/sparse.txt\" слишком велик: открываются тексты не больше 512 МБ";
        QTest::newRow("picture line names a 2 GiB sparse file")
            << "sparse picture" << QByteArray("DOCS/gone.txt\r\nDOCS/sparse.png\r\n") << gone
            << "DOCS/sparse.png"
            << "PNG error: the file is damaged or holds no PNG picture";
        QTest::newRow("the resume file is 2 GiB, sparse")
            << "sparse resume" << QByteArray() << NotSpecifiedMark << BuiltInImageMark
            << "Файл \"%1\" слишком велик: больше 64 МБ";
        QTest::newRow("the resume file is a link to /dev/zero")
            << "zero resume" << QByteArray() << NotSpecifiedMark << BuiltInImageMark << "";
        const QByteArray tenMegabytes(10 * 1024 * 1024, 'x');
        QTest::newRow("a 10 MB first line")
            << ""
            << "DOCS/" + tenMegabytes + "\r\nDOCS/p.jpg\r\n"
            << "DOCS/" + QString::fromLatin1(tenMegabytes) << "DOCS/p.jpg"
            << "";
        QTest::newRow("Ctrl-Z after the first line")
            << "" << QByteArray("DOCS/gone.txt\x1A\r\nDOCS/p.jpg\r\n") << gone << ""
            << "";
        QTest::newRow("no final line break")
            << "" << QByteArray("DOCS/gone.txt\r\nDOCS/p.jpg") << gone << "DOCS/p.jpg"
            << "";
    }

    // Each start must come up within seconds and bounded memory, reading the names by the
    // resume file's rules and skipping what is no regular file.
    void hostileResumeFiles() {
        QFETCH(QString, special);
        QFETCH(QByteArray, resume);
        QFETCH(QString, textFileName);
        QFETCH(QString, imageFileName);
        QFETCH(QString, error);
        const auto expand = [&](QString name) { return name.replace("DOCS", docs()); };
        const QByteArray resumePath = QFile::encodeName(resumeFile());
        if (special == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(docs() + "/fifo").constData(), 0644), 0);
        } else if (special.startsWith("sparse")) {
            QFile sparse(special == "sparse text"      ? docs() + "/sparse.txt"
                         : special == "sparse picture" ? docs() + "/sparse.png"
                                                       : resumeFile());
            QVERIFY(sparse.open(QIODevice::WriteOnly));
            QVERIFY(sparse.resize(qint64(2) << 30)); // takes no room on disk
        } else if (special == "zero resume") {
            QCOMPARE(::symlink("/dev/zero", resumePath.constData()), 0);
        }
        if (special != "sparse resume" && special != "zero resume")
            writeFile(resumeFile(), resume.replace("DOCS", docs().toUtf8()));

        ModalAnswerer answer;
        if (!error.isEmpty())
            answer.errorBoxOk();
        resetPeakResidentBytes();
        const qint64 residentBefore = peakResidentBytes();
        QElapsedTimer started;
        started.start();
        auto form = showForm(programFolder());
        const qint64 startMs = started.elapsed();
        const qint64 grownBy = peakResidentBytes() - residentBefore;
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        // A guard against reading without end, not a speed goal: sanitizer builds on a loaded
        // machine take seconds for what takes milliseconds otherwise.
        QVERIFY2(startMs < 60000, qPrintable(QStringLiteral("start took %1 ms").arg(startMs)));
        QVERIFY2(grownBy < 256 * 1024 * 1024,
                 qPrintable(QStringLiteral("start took %1 MB").arg(grownBy >> 20)));

        QCOMPARE(form->Workspace.TextFileName, expand(textFileName));
        QCOMPARE(form->Workspace.ImageFileName, expand(imageFileName));
        QCOMPARE(form->ui.Memo1->wholeText(), kSampleLine);
        QCOMPARE(form->ui.Image1->picture().size(), QSize(2112, 2816)); // the built-in one
        if (!error.isEmpty())
            QCOMPARE(answer.texts, QStringList{platform::errorBoxText(expand(
                                       error.contains("%1") ? error.arg(resumeFile()) : error))});
        // Whatever failed, the banner shows the workspace as it stands.
        QCOMPARE(form->ui.Label1->caption(),
                 bannerCaption(expand(textFileName), expand(imageFileName)));

        // The window still works: a save through the dialog writes text and resume file, except
        // that a resume file linked to a device is refused rather than written into.
        const bool deviceResume = special == "zero resume";
        answer.fileDialog(docs() + "/after");
        if (deviceResume)
            answer.errorBoxOk();
        QTest::mouseClick(form->ui.Button3, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QCOMPARE(readFile(docs() + "/after.txt"), kSampleLine.toUtf8());
        if (deviceResume) {
            QCOMPARE(answer.texts, QStringList{platform::errorBoxText("Access denied")});
            QCOMPARE(QFileInfo(resumeFile()).symLinkTarget(), QStringLiteral("/dev/zero"));
            QVERIFY(!form->Timer1->isActive());
            return;
        }
        QCOMPARE(readFile(resumeFile()),
                 (docs() + "/after.txt\r\n").toUtf8() + expand(imageFileName).toUtf8() + "\r\n");
        // The flash repaints the banner nine times within half a second, whatever it names.
        QVERIFY(form->Timer1->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!form->Timer1->isActive(), 2000);
    }

    void malformedPictures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        struct Base {
            const char *extension;
            QByteArray format;
            QByteArray bytes;
        };
        const Base bases[] = {
            {"jpg", "jpeg", encodedPicture("jpeg")}, {"png", "png", encodedPicture("png")},
            {"gif", "gif", gifPicture(16, 16)},      {"tif", "tiff", encodedPicture("tiff")},
            {"bmp", "bmp", encodedPicture("bmp")},
        };
        QRandomGenerator random(20261215); // the same corpus on every run
        for (const Base &base : bases) {
            const QString name = QStringLiteral("picture.") + QLatin1String(base.extension);
            const qsizetype size = base.bytes.size();
            for (const qsizetype cut : {qsizetype(8), size / 4, size / 2, size - 1})
                QTest::addRow("%s cut to %lld of %lld bytes", base.extension, qlonglong(cut),
                              qlonglong(size))
                    << name << base.bytes.left(cut);
            for (int variant = 1; variant <= 4; ++variant) {
                QByteArray flipped = base.bytes;
                for (int flip = 0; flip < 8; ++flip) {
                    const qsizetype at = random.bounded(int(size));
                    flipped[at] = char(flipped[at] ^ (1 << random.bounded(8)));
                }
                QTest::addRow("%s with 8 bits flipped, variant %d", base.extension, variant)
                    << name << flipped;
            }
            // A JPEG that claims it: tst_scanview's failuresKeepTheOldPicture.
            if (base.format != "jpeg")
                QTest::addRow("%s claiming 30000 x 30000 pixels", base.extension)
                    << name
                    << (base.format == "gif" ? gifPicture(30000, 30000)
                                             : claimingHugeSize(base.bytes, base.format));
        }
        // Grey, it fits under the limit: 858 MB are taken and the missing data filled in.
        QTest::newRow("grey jpg claiming 30000 x 30000 pixels")
            << "picture.jpg" << claimingHugeSize(encodedPicture("jpeg", true), "jpeg");
        for (const char *extension : {"bmp", "xpm", "png", "pbm", "pgm", "ppm", "ico", "cur",
                                      "jpeg", "jpg", "jpe", "jfif", "tif", "tiff", "gif"}) {
            QByteArray noise(2048, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
            QTest::addRow("random bytes named .%s", extension)
                << QStringLiteral("noise.") + QLatin1String(extension) << noise;
        }
    }

    // Every damaged picture ends in a picture or an error box, soon; on an error the old
    // picture and the banner stay, and the window goes on working.
    void malformedPictures() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = docs() + "/" + name;
        writeFile(path, bytes);
        // The loader on its own says which of the two the window must show.
        QString failure;
        QSize size;
        try {
            size = platform::loadPictureFile(path).size();
        } catch (const platform::PlatformError &error) {
            failure = error.message();
        }

        auto form = showForm(programFolder());
        const qint64 oldPicture = form->ui.Image1->picture().cacheKey();
        const QString oldBanner = form->ui.Label1->caption();
        ModalAnswerer answer;
        answer.fileDialog(path);
        if (!failure.isEmpty())
            answer.errorBoxOk();
        QElapsedTimer opening;
        opening.start();
        QTest::mouseClick(form->ui.Button1, Qt::LeftButton);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QVERIFY2(opening.elapsed() < 60000, // a hang guard, not a speed goal
                 qPrintable(QStringLiteral("opening took %1 ms").arg(opening.elapsed())));
        QCOMPARE(form->Workspace.ImageFileName, path);
        if (failure.isEmpty()) {
            QCOMPARE(form->ui.Image1->picture().size(), size);
            QCOMPARE(form->ui.Label1->caption(), bannerCaption(NotSpecifiedMark, path));
        } else {
            QCOMPARE(answer.texts, QStringList{platform::errorBoxText(failure)});
            QCOMPARE(form->ui.Image1->picture().cacheKey(), oldPicture);
            QCOMPARE(form->ui.Label1->caption(), oldBanner);
        }
        form->ui.ScrollBar1->setValue(2000);
        QCOMPARE(form->ui.Image1->height(), 2000);
    }

private:
    QString programFolder() const { return m_folder->filePath(QStringLiteral("program")); }
    QString docs() const { return m_folder->filePath(QStringLiteral("docs")); }
    QString resumeFile() const { return programFolder() + QStringLiteral("/vellodex.ini"); }

    std::unique_ptr<QTemporaryDir> m_folder;
};

QUILLORA_TEST_MAIN(FaultsTest)
#include "tst_faults.moc"
