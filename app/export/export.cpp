#include "app/export/helptext.h"
#include "app/export/tableconversion.h"
#include "app/unit1.h"

#include "platform/busycursor.h"
#include "platform/messagebox.h"
#include "platform/textfiles.h"

void TForm1::Button4Click() {
    const QString chosen = ExecuteFileDialog(SaveDialog1());
    if (chosen.isEmpty())
        return;
    // Always appended, even to a name that already ends in ".csv".
    const QString fileName = chosen + QStringLiteral(".csv");
    const platform::BusyCursor busy; // the warnings show the normal cursor
    Workspace.CsvLine = fileName.toUtf8();

    // The text's own lines, taken once: the pane's on-screen wrapping plays no part.
    const QByteArray text = ui.Memo1->wholeText().toUtf8();
    const QByteArray separator = ui.Edit1->text().toUtf8();
    const auto keepLine = [this](QByteArrayView line, const QByteArray &tableLine) {
        Workspace.CurrentLine = line.toByteArray();
        Workspace.CsvLine = tableLine;
        Workspace.CharIndex = int(line.size());
    };
    QByteArrayView lastLine;
    // FieldCount carries over from the previous export: the first line compares with that
    // export's last line, but is never reported.
    const QByteArray table = toTable(text, separator, [&](const ConvertedLine &converted) {
        Workspace.LineIndex = converted.lineIndex;
        Workspace.PrevFieldCount = Workspace.FieldCount;
        Workspace.FieldCount = converted.fieldCount;
        lastLine = converted.line;
        if (Workspace.PrevFieldCount != Workspace.FieldCount && converted.lineIndex != 0) {
            keepLine(converted.line, converted.tableLine.toByteArray());
            platform::ShowMessage(fieldCountWarning(converted.lineIndex, Workspace.PrevFieldCount,
                                                    Workspace.FieldCount));
        }
    });
    if (!text.isEmpty())
        keepLine(lastLine, toTableLine(lastLine, separator).text);

    // Written beside the target and put in its place only when complete: a failed export
    // leaves the previous file as it was, and there is no flash.
    platform::saveWholeFile(platform::ToSystemPath(fileName), table,
                            platform::FileErrorTexts::Sequential, fileName);
    StartFlash(10);
}

void TForm1::Button5Click() {
    platform::ShowMessage(separatorHelpText(ui.Edit1->text()));
}
