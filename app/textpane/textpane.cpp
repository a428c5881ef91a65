#include "app/recovery/textrecovery.h"
#include "app/textpane/textfile.h"
#include "app/unit1.h"
#include "platform/busycursor.h"
#include "platform/messagebox.h"
#include "platform/pathform.h"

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
    const QString text = readTextFile(path);
    // Replaced without a question, but the unsaved text is set aside first, to be taken back
    // by hand.
    Recovery->setUnsavedTextAside();
    Workspace.TextFileName = platform::systemPathForm(path);
    ui.Memo1->setPlainText(text);
    Recovery->paneTextSettled(ui.Memo1->wholeText());
    UpdateBanner();
}

void TForm1::Button3Click() {
    if (!SaveTextThroughDialog())
        Workspace.TextFileName = NotSpecifiedMark;
}

bool TForm1::SaveTextThroughDialog() {
    const QString chosen = ExecuteFileDialog(SaveDialog1());
    if (chosen.isEmpty())
        return false;
    Workspace.TextFileName = chosen + QStringLiteral(".txt");
    const QString text = ui.Memo1->wholeText();
    writeTextFile(Workspace.TextFileName, text);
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
