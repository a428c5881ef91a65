#include "app/recovery/textrecovery.h"

#include "app/recovery/recoverykeeper.h"
#include "app/unit1.h"
#include "platform/fileerrors.h"
#include "platform/handlerguard.h"
#include "platform/memoedit.h"
#include "platform/messagebox.h"
#include "platform/pathform.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

#include <chrono>

namespace {

QString recoveryQuestion(const QString &boundFileName, const QDateTime &takenAt) {
    const QString file = boundFileName == NotSpecifiedMark
                             ? QStringLiteral("Файл: не указан, текст ещё не сохранялся.")
                             : QStringLiteral("Файл: %1").arg(boundFileName);
    return QStringLiteral("Найден несохранённый текст прошлого сеанса (копия от %1).\n%2\n\n"
                          "Восстановить его? Файл на диске не изменится, пока текст не "
                          "будет сохранён.")
        .arg(takenAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), file);
}

QString withoutFullStop(QString text) {
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// Before the error box's "kill the program": long enough for a large text, short enough that
// a disk that hangs cannot keep the program from ending.
constexpr std::chrono::milliseconds kKeepBeforeKill{5000};

} // namespace

TextRecovery::TextRecovery(const QString &folder, platform::MemoEdit &pane, Window window)
    : m_pane(pane), m_window(std::move(window)),
      m_keeper(std::make_unique<RecoveryKeeper>(folder, pane.document(), m_window.textFileName)) {
    if (!m_keeper->isEnabled())
        return;
    m_keeper->startedWith(m_pane.wholeText());
    // Asked once the window is up, so the question has a window to belong to.
    QTimer::singleShot(0, this, [this] { platform::runGuarded([this] { offerRecoveredText(); }); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TextRecovery::sessionEnding);
    // The error box appears when something has already gone wrong: its Cancel ends the program
    // only once the text is kept.
    platform::registerBeforeKill(this, [this] { m_keeper->keepNow(kKeepBeforeKill); });
}

TextRecovery::~TextRecovery() {
    platform::unregisterBeforeKill(this);
}

// A session ending (log out) may never close the window: keep the text first, and where no copy
// can be kept, ask as closing does; going back cancels the log out.
void TextRecovery::sessionEnding(QSessionManager &session) {
    m_keeper->keepNow();
    if (m_keeper->mayGoSilently() || !session.allowsInteraction())
        return;
    bool mayGo = true;
    platform::runGuarded([&] { mayGo = mayGoWithUnsavedText(); });
    session.release();
    if (!mayGo)
        session.cancel();
}

void TextRecovery::paneTextSettled(const QString &wholeText) {
    m_keeper->settled(wholeText);
}

void TextRecovery::setUnsavedTextAside() {
    if (!m_keeper->setAside())
        throw platform::PlatformError(QStringLiteral(
            "Несохранённый текст не удалось отложить в запасную копию, поэтому другой текст не "
            "открыт. Сохраните текущий текст и откройте файл снова"));
}

void TextRecovery::offerRecoveredText() {
    // One after another, until one is restored; the rest wait for the next window to start.
    for (RecoveryClaim &leftOver : m_keeper->takeLeftOverCopies()) {
        if (offerRecoveredCopy(leftOver))
            return;
    }
}

bool TextRecovery::offerRecoveredCopy(RecoveryClaim &leftOver) {
    const RecoveryStore &store = leftOver.store();
    std::optional<RecoveryCopy> copy;
    try {
        copy = store.read();
    } catch (...) {
        return false; // an unreadable copy is left where it is, for a look by hand
    }
    if (!copy)
        return false;
    const QString bound = copy->boundFileName.isEmpty()
                              ? NotSpecifiedMark
                              : platform::systemPathForm(copy->boundFileName);
    // What the pane shows already (the save went through, the removal did not): nothing to ask.
    if (bound == m_window.textFileName() && copy->text == m_pane.wholeText()) {
        try {
            store.remove();
        } catch (...) {
        }
        return false;
    }
    if (platform::AskTwoChoices(m_pane.window(), recoveryQuestion(bound, copy->takenAt),
                                QStringLiteral("Восстановить"), QStringLiteral("Отбросить"))) {
        m_pane.setPlainText(copy->text);
        m_window.textRestored(bound);
        m_keeper->restoredFromCopy(std::move(leftOver));
        return true;
    }
    try {
        store.setAside(QDateTime::currentDateTime());
    } catch (...) {
        // The copy stays; it is offered again next time.
    }
    return false;
}

bool TextRecovery::mayGoWithUnsavedText() {
    m_keeper->keepNow();
    if (m_keeper->mayGoSilently())
        return true;
    enum { Save, GoWithoutSaving, GoBack };
    const int choice = platform::AskChoices(
        m_pane.window(),
        QStringLiteral("Несохранённый текст не удалось сохранить в резервную копию: %1.\n\n"
                       "Если закрыть окно сейчас, этот текст будет потерян.")
            .arg(withoutFullStop(m_keeper->copyFailure())),
        {QStringLiteral("Сохранить…"), QStringLiteral("Закрыть без сохранения"),
         QStringLiteral("Отмена")},
        GoBack, GoBack);
    if (choice == GoWithoutSaving) {
        m_keeper->goWithoutCopy();
        return true;
    }
    if (choice == GoBack)
        return false;
    // A cancelled or failed save goes back to the window, its text still there.
    bool saved = false;
    platform::runGuarded([&] { saved = m_window.saveTextThroughDialog(); });
    return saved;
}
