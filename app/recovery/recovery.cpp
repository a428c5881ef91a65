#include "app/pageviews/pageviews.h"
#include "app/recovery/recoverykeeper.h"
#include "app/settings/settingsstore.h"
#include "app/unit1.h"
#include "platform/fileerrors.h"
#include "platform/handlerguard.h"
#include "platform/messagebox.h"
#include "platform/pathform.h"

#include <QApplication>
#include <QCloseEvent>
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

} // namespace

namespace {

// Before the error box's "kill the program": long enough for a large text, short enough that
// a disk that hangs cannot keep the program from ending.
constexpr std::chrono::milliseconds kKeepBeforeKill{5000};

} // namespace

void TForm1::StartRecovery(const QString &recoveryFolder) {
    Recovery = std::make_unique<RecoveryKeeper>(recoveryFolder, ui.Memo1->document(),
                                                [this] { return Workspace.TextFileName; });
    if (!Recovery->isEnabled())
        return;
    Recovery->startedWith(ui.Memo1->wholeText());
    // Asked once the window is up, so the question has a window to belong to.
    QTimer::singleShot(0, this, [this] { platform::runGuarded([this] { OfferRecoveredText(); }); });
    // A session ending (log out) may never close the window: keep the text first, and where no
    // copy can be kept, ask as closing does; going back cancels the log out.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &session) {
        Recovery->keepNow();
        if (Recovery->mayGoSilently() || !session.allowsInteraction())
            return;
        bool mayGo = true;
        platform::runGuarded([&] { mayGo = MayGoWithUnsavedText(); });
        session.release();
        if (!mayGo)
            session.cancel();
    });
    // The error box appears when something has already gone wrong: its Cancel ends the program
    // only once the text is kept.
    platform::registerBeforeKill(this, [this] { Recovery->keepNow(kKeepBeforeKill); });
}

void TForm1::PaneTextSettled(const QString &wholeText) {
    Recovery->settled(wholeText);
}

void TForm1::SetUnsavedTextAside() {
    if (!Recovery->setAside())
        throw platform::PlatformError(QStringLiteral(
            "Несохранённый текст не удалось отложить в запасную копию, поэтому другой текст не "
            "открыт. Сохраните текущий текст и откройте файл снова"));
}

void TForm1::OfferRecoveredText() {
    // One after another, until one is restored; the rest wait for the next window to start.
    for (RecoveryClaim &leftOver : Recovery->takeLeftOverCopies()) {
        if (OfferRecoveredCopy(leftOver))
            return;
    }
}

bool TForm1::OfferRecoveredCopy(RecoveryClaim &leftOver) {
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
    if (bound == Workspace.TextFileName && copy->text == ui.Memo1->wholeText()) {
        try {
            store.remove();
        } catch (...) {
        }
        return false;
    }
    if (platform::AskTwoChoices(this, recoveryQuestion(bound, copy->takenAt),
                                QStringLiteral("Восстановить"), QStringLiteral("Отбросить"))) {
        ui.Memo1->setPlainText(copy->text);
        Workspace.TextFileName = bound;
        MarkedText.restored(bound, copy->text);
        Recovery->restoredFromCopy(std::move(leftOver));
        UpdateBanner();
        return true;
    }
    try {
        store.setAside(QDateTime::currentDateTime());
    } catch (...) {
        // The copy stays; it is offered again next time.
    }
    return false;
}

bool TForm1::MayGoWithUnsavedText() {
    Recovery->keepNow();
    if (Recovery->mayGoSilently())
        return true;
    enum { Save, GoWithoutSaving, GoBack };
    const int choice = platform::AskChoices(
        this,
        QStringLiteral("Несохранённый текст не удалось сохранить в резервную копию: %1.\n\n"
                       "Если закрыть окно сейчас, этот текст будет потерян.")
            .arg(withoutFullStop(Recovery->copyFailure())),
        {QStringLiteral("Сохранить…"), QStringLiteral("Закрыть без сохранения"),
         QStringLiteral("Отмена")},
        GoBack, GoBack);
    if (choice == GoWithoutSaving) {
        Recovery->goWithoutCopy();
        return true;
    }
    if (choice == GoBack)
        return false;
    // A cancelled or failed save goes back to the window, its text still there.
    bool saved = false;
    platform::runGuarded([&] { saved = SaveTextThroughDialog(); });
    return saved;
}

void TForm1::closeEvent(QCloseEvent *event) {
    if (!MayGoWithUnsavedText()) {
        event->ignore();
        return;
    }
    Views->remember();
    KeepWindowSize();
    Settings->writeNow();
    QWidget::closeEvent(event);
}
