#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

class QWidget;

namespace testsupport {

// Answers the real modal dialogs and message boxes that a handler opens, in the order queued.
// Arm it before the click: a polling timer keeps running inside the dialogs' own event loops.
// A dialog that nobody asked to answer, or an answer whose dialog never came, becomes a
// recorded failure instead of a hang.
class ModalAnswerer : public QObject {
    Q_OBJECT

public:
    explicit ModalAnswerer(int deadlineMs = 10000);
    ~ModalAnswerer() override;

    // Types the path into the file dialog's name field and presses Enter.
    ModalAnswerer &fileDialog(const QString &path);
    // Presses Escape in the file dialog.
    ModalAnswerer &cancelFileDialog();
    // Reads a message box's text and presses Enter.
    ModalAnswerer &messageBox();
    // Reads the error box's text and presses OK.
    ModalAnswerer &errorBoxOk();
    // Presses Cancel in the error box (which ends the process: for child processes only).
    ModalAnswerer &errorBoxCancel();
    // Any other answer: act gets the modal widget and must close it.
    ModalAnswerer &queue(const QString &what, std::function<void(QWidget *)> act);

    QStringList texts;        // the texts of the boxes answered, in order
    QStringList titles;       // their window titles
    QStringList dialogTitles; // the titles of the file dialogs answered
    QStringList failures;     // what went wrong: dialogs nobody answered, answers never used
    bool done() const { return m_queue.isEmpty(); }
    // Waits until every queued answer was given (or the deadline passed).
    bool waitDone(int timeoutMs = 10000);
    // Every answer given and nothing unexpected: what most tests assert at the end.
    QString problems() const;

private:
    struct Answer {
        QString what;
        std::function<void(QWidget *)> act;
    };
    void poll();
    QList<Answer> m_queue;
    QTimer m_timer;
    QElapsedTimer m_sinceLastAnswer;
    QElapsedTimer m_unexpectedFor;
    QPointer<QWidget> m_lastAnswered;
    int m_deadlineMs;
};

} // namespace testsupport
