#include "app/recovery/recoverykeeper.h"
#include "app/settings/settingsstore.h"
#include "app/unit1.h"
#include "platform/handlerguard.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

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

} // namespace

void TForm1::StartRecovery(const QString &recoveryFolder) {
    Recovery = std::make_unique<RecoveryKeeper>(recoveryFolder, ui.Memo1->document(),
                                                [this] { return Workspace.TextFileName; });
    if (!Recovery->isEnabled())
        return;
    Recovery->startedWith(ui.Memo1->wholeText());
    // Asked once the window is up, so the question has a window to belong to.
    QTimer::singleShot(0, this, [this] { platform::runGuarded([this] { OfferRecoveredText(); }); });
    // A session ending (log out) may never close the window: keep the text first.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { Recovery->keepNow(); });
}

void TForm1::PaneTextSettled(const QString &wholeText) {
    Recovery->settled(wholeText);
}

void TForm1::OfferRecoveredText() {
    std::optional<RecoveryCopy> copy;
    try {
        copy = Recovery->store().read();
    } catch (...) {
        return; // an unreadable copy is left where it is, for a look by hand
    }
    if (!copy)
        return;
    const QString bound = copy->boundFileName.isEmpty() ? NotSpecifiedMark : copy->boundFileName;
    // What the pane shows already (the save went through, the removal did not): nothing to ask.
    if (bound == Workspace.TextFileName && copy->text == ui.Memo1->wholeText()) {
        try {
            Recovery->store().remove();
        } catch (...) {
        }
        return;
    }
    if (platform::AskTwoChoices(this, recoveryQuestion(bound, copy->takenAt),
                                QStringLiteral("Восстановить"), QStringLiteral("Отбросить"))) {
        ui.Memo1->setPlainText(copy->text);
        Workspace.TextFileName = bound;
        Recovery->restoredFromCopy();
        UpdateBanner();
        return;
    }
    try {
        Recovery->store().discard();
    } catch (...) {
        // The copy stays; it is offered again next time.
    }
}

void TForm1::closeEvent(QCloseEvent *event) {
    Recovery->keepNow();
    RememberPageView();
    Settings->writeNow();
    QWidget::closeEvent(event);
}
