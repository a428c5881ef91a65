#include "app/recovery/textrecovery.h"
#include "app/textpane/textfile.h"
#include "app/unit1.h"
#include "platform/busycursor.h"
#include "platform/handlerguard.h"
#include "platform/messagebox.h"
#include "platform/pathform.h"

#include <QTimer>

void TForm1::Button2Click() {
    const QString chosen = ExecuteFileDialog(OpenDialog1());
    if (chosen.isEmpty()) {
        // The pane's text still belongs to the previous file, so the quick save keeps its name.
        platform::ShowMessage(QStringLiteral("Файл не был выбран."));
        return;
    }
    OpenTextFile(chosen);
}

void TForm1::OpenTextFile(const QString &path) {
    const platform::BusyCursor busy;
    // Read before taking the name: after a failed open a quick save must not overwrite the
    // file that could not be shown with the text of another one.
    const DecodedTextFile decoded = readTextFile(path);
    // Replaced without a question, but the unsaved text is set aside first, to be taken back
    // by hand.
    Recovery->setUnsavedTextAside();
    Workspace.TextFileName = platform::systemPathForm(path);
    ui.Memo1->setPlainText(decoded.text);
    Recovery->paneTextSettled(ui.Memo1->wholeText());
    UpdateBanner();
    TextFileShown(decoded);
}

void TForm1::TextFileShown(const DecodedTextFile &decoded) {
    MarkedText.opened(Workspace.TextFileName, decoded.firstMarkedLine != 0);
    if (decoded.firstMarkedLine == 0)
        return;
    // Over the window, with the text in it: at start the window is not up yet.
    const QString notice = markedTextNotice(Workspace.TextFileName, decoded.firstMarkedLine);
    QTimer::singleShot(0, this,
                       [notice] { platform::runGuarded([&] { platform::ShowMessage(notice); }); });
}

void TForm1::Button3Click() {
    const QString chosen = ExecuteFileDialog(SaveDialog1());
    if (chosen.isEmpty()) {
        Workspace.TextFileName = NotSpecifiedMark;
        return;
    }
    SaveTextAs(chosen + QStringLiteral(".txt"));
}

bool TForm1::SaveTextThroughDialog() {
    const QString chosen = ExecuteFileDialog(SaveDialog1());
    return !chosen.isEmpty() && SaveTextAs(chosen + QStringLiteral(".txt"));
}

bool TForm1::SaveTextAs(const QString &path) {
    // A text shown with marks for what was not plain text would lose those bytes over its own
    // file: only when the person says so.
    if (MarkedText.isMarked(path) &&
        platform::AskTwoChoices(this, markedOverwriteQuestion(path), QStringLiteral("Нет"),
                                QStringLiteral("Да")))
        return false;
    Workspace.TextFileName = path;
    const QString text = ui.Memo1->wholeText();
    writeTextFile(Workspace.TextFileName, text);
    MarkedText.overwritten(Workspace.TextFileName);
    Recovery->paneTextSettled(text);
    WriteResumeFile();
    UpdateBanner();
    StartFlash(1);
    return true;
}

void TForm1::Memo1DblClick() {
    if (Workspace.TextFileName == NotSpecifiedMark) {
        platform::ShowMessage(QStringLiteral(
            "Для быстрого сохранения необходимо хоть один раз сохранить текст в файл"));
        platform::ShowMessage(QStringLiteral("Ничего не сохранили ;(("));
        return;
    }
    if (MarkedText.isMarked(Workspace.TextFileName)) {
        platform::ShowMessage(markedQuickSaveRefusal(Workspace.TextFileName));
        return;
    }
    const QString text = ui.Memo1->wholeText();
    writeTextFile(Workspace.TextFileName, text);
    Recovery->paneTextSettled(text);
    WriteResumeFile();
    UpdateBanner();
    StartFlash(1);
}

void TForm1::ScrollBar2Change() {
    QFont font = ui.Memo1->font();
    font.setPointSize(ui.ScrollBar2->value());
    ui.Memo1->setFont(font);
}
