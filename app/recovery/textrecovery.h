#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSessionManager;
class RecoveryClaim;
class RecoveryKeeper;
namespace platform {
class MemoEdit;
}

// The pane's unsaved text is never lost: its recovery copy is kept while typing, offered at the
// next start, set aside before the pane is replaced, and kept (or asked about) before the window
// or the session goes.
class TextRecovery : public QObject {
    Q_OBJECT

public:
    // What the recovery asks of the window.
    struct Window {
        std::function<QString()> textFileName; // the pane's file, or NotSpecifiedMark
        // The pane took back a copy of unsaved text bound to this file (or NotSpecifiedMark).
        std::function<void(const QString &)> textRestored;
        std::function<bool()> saveTextThroughDialog; // false when the dialog was cancelled
    };

    // An empty folder turns the recovery off.
    TextRecovery(const QString &folder, platform::MemoEdit &pane, Window window);
    ~TextRecovery() override;

    void paneTextSettled(const QString &wholeText); // just loaded or saved: nothing unsaved
    void setUnsavedTextAside(); // before the pane is replaced; throws when it cannot be kept
    // Before the window goes: true when the unsaved text is kept, saved, or let go by choice.
    bool mayGoWithUnsavedText();
    RecoveryKeeper &keeper() { return *m_keeper; } // the copy itself: its timers, slot, writer

private:
    void offerRecoveredText(); // at start: the recovery copies of windows that are gone
    bool offerRecoveredCopy(RecoveryClaim &leftOver); // true when restored into the pane
    void sessionEnding(QSessionManager &session);

    platform::MemoEdit &m_pane;
    Window m_window;
    std::unique_ptr<RecoveryKeeper> m_keeper;
};
