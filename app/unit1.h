#pragma once

#include "app/pages/pageref.h"
#include "app/textpane/markedsource.h"
#include "ui_unit1.h"

#include <QByteArray>
#include <QFileDialog>
#include <QHash>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

class Commands;
class DecodeAhead;
struct DecodedTextFile;
class FileDrops;
class LineStep;
class OldLetterKeys;
class PageViews;
class Paging;
class PictureMenuClicks;
class PictureTones;
class ReadingRuler;
class RecordTyping;
class SettingsStore;
class TextRecovery;
class WholePictureMaker;
class WindowSizing;

class QCloseEvent;
class QKeyEvent;
class QResizeEvent;
class QTimer;
class QWheelEvent;

// "не указано": the text file name while none is known; the quick save compares against it.
inline const QString NotSpecifiedMark = QStringLiteral("не указано");
// "встроенное": the picture name while the built-in sample picture is shown.
inline const QString BuiltInImageMark = QStringLiteral("встроенное");

// The state the handlers share, for the whole run.
struct WorkspaceState {
    QString TextFileName;   // path of the text file the pane is bound to, or NotSpecifiedMark
    QString ImageFileName;  // path of the picture last chosen, BuiltInImageMark, or empty
    bool Dragging = false;  // a left press on the picture or the pane, not yet released
    bool AltDown = false;   // the last key pressed in the window was Alt
    int DragStartX = 0;     // press position in the pressed control's client coordinates
    int DragStartY = 0;     //
    int FlashLevel = 0;     // the banner flash's step value
    int LineIndex = 0;      // table export: zero-based index of the line being converted
    int CharIndex = 0;      // table export: one-based byte position within CurrentLine
    int FieldCount = 0;     // table export: fields of the current line; kept between exports
    int PrevFieldCount = 0; // table export: fields of the line before
    QByteArray CurrentLine; // table export: the pane line being converted
    QByteArray CsvLine;     // table export: the output line being built
};

// The one main window: where the controls meet the handlers.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // resumeFolder: where the resume file lives (in the program: chooseResumeFolder()).
    // recoveryFolder: where the recovery copy of unsaved text lives; empty turns it off.
    // settingsFolder: where the user's settings are kept; empty keeps them for this run only.
    explicit TForm1(const QString &resumeFolder, const QString &recoveryFolder = QString(),
                    const QString &settingsFolder = QString(), QWidget *parent = nullptr);
    ~TForm1() override;

    Ui::TForm1 ui; // the controls of the layout: Button1…Button5, Edit1, Image1,
                   // Label1, Memo1, ScrollBar1, ScrollBar2
    // The two file dialogs, made afresh for each use (a reused Qt dialog can leave its
    // name-completion popup open, holding the keyboard and the pointer); each reopens where its
    // previous result was. OpenDialog1 serves the picture and the text open, SaveDialog1 the text
    // save and the table export.
    std::unique_ptr<QFileDialog> OpenDialog1();
    std::unique_ptr<QFileDialog> SaveDialog1();
    QTimer *Timer1;           // steps the banner flash; disabled at start
    WorkspaceState Workspace; // the shared state of the handlers
    MarkedSource MarkedText;  // the text file the pane shows with marks in place of bytes
    std::unique_ptr<TextRecovery> Recovery;  // the pane's unsaved text never lost; recovery/
    std::unique_ptr<SettingsStore> Settings; // window size, adjustments, page views…; settings/
    std::unique_ptr<Paging> Pages;           // the page on screen, and paging; pages/
    std::unique_ptr<DecodeAhead> PagesAhead; // the shown page's neighbours decoded; prefetch/
    std::unique_ptr<WholePictureMaker> WholePictures; // a large page's whole picture; scanview/
    std::unique_ptr<PictureTones> Tones;              // how the picture is shown; adjustments/
    std::unique_ptr<PageViews> Views;          // every page's view as it was left; pageviews/
    std::unique_ptr<LineStep> LineSteps;       // the line step and typewriter mode; linestep/
    std::unique_ptr<ReadingRuler> Ruler;       // the band over the current line; ruler/
    std::unique_ptr<WindowSizing> WindowSize;  // followed by the controls, kept; window/
    std::unique_ptr<FileDrops> Drops;          // files dropped on the window open; drop/
    std::unique_ptr<RecordTyping> Records;     // the ditto and the live field-count marks; records/
    std::unique_ptr<OldLetterKeys> OldLetters; // the keys of the old letters; oldletters/
    std::unique_ptr<Commands> Actions;         // every key and the picture's menu; commands/
    std::unique_ptr<PictureMenuClicks> PictureMenu; // when a right-click opens it; picturemenu/

    QString ResumeFilePath() const; // the resume file in the folder given at construction

    // The handlers, bound in the constructor as the layout binds them.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void FormCreate();
    void FormKeyDown(int key);
    void Image1MouseDown(Qt::MouseButton button, int X, int Y);
    void Image1MouseMove(Qt::MouseButtons buttons, int X, int Y);
    void Image1MouseUp(Qt::MouseButton button, int X, int Y);
    void Memo1DblClick();
    void Memo1KeyUp(int key);
    void Memo1MouseDown(Qt::MouseButton button, int X, int Y);
    void Memo1MouseMove(Qt::MouseButtons buttons, int X, int Y);
    void Memo1MouseUp(Qt::MouseButton button, int X, int Y);
    void ScrollBar1Change();
    void ScrollBar2Change();
    void Timer1Timer();

    // Shared steps of several handlers.
    void UpdateBanner();
    void StartFlash(int level);
    void RestoreWorkspace();                   // the resume file's step of FormCreate
    void OpenPicture(const QString &utf8Path); // "Открыть фото" once a name is chosen
    void TurnPicture(int quarterTurns);        // clockwise; kept for the following pages
    // Decodes or turns the whole picture when the zoom draws from it (a large one on the worker),
    // or renders what a rendered page (PDF) shows at the size and turn now drawn.
    void PrepareWholePicture();
    void StartWholePictures();
    bool WholePictureWaits(QSize pictureSize) const; // true: made on the worker, not waited for
    void WholePictureLanded(quint64 picture, int quarterTurns, QImage whole,
                            std::exception_ptr failure);
    void OpenTextFile(const QString &path); // "Открыть текст" once a name is chosen
    bool SaveTextThroughDialog(); // "Сохранить текст"'s save; false when nothing was written
    bool SaveTextAs(const QString &path); // the pane's text to that file, bound; false if declined
    // A text file just put into the pane: what of it is shown as marks, and the notice of it.
    void TextFileShown(const DecodedTextFile &decoded);
    void WriteResumeFile();
    void ReadResumeFile();
    // Gestures for long sessions (wheel, keys): see gestures.h.
    void PanPicture(QPoint by);
    void StepZoom(double notches);
    void FitPageWidth();  // the page's width across the window, its left edge at the window's
    void FitPageHeight(); // the whole page between the banner and the window's foot
    void PictureWheel(QWheelEvent *event); // the wheel over the picture area

    // Runs a file dialog and disposes of it; the chosen full path, or empty when cancelled.
    QString ExecuteFileDialog(std::unique_ptr<QFileDialog> dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void closeEvent(QCloseEvent *event) override; // keeps the unsaved text; asks only when it
                                                  // cannot
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override; // a maximise or its undoing

private:
    void bindHandlers();
    void bindCommands(); // each command of the table to what does it
    QString m_resumeFolder;
    QHash<QString, QString> m_lastDialogResult; // by dialog name: where it reopens
};
