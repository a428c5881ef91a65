#include "app/unit1.h"

#include "app/adjustments/picturetones.h"
#include "app/commands/commands.h"
#include "app/drop/filedrops.h"
#include "app/linestep/linestep.h"
#include "app/oldletters/oldletterkeys.h"
#include "app/pages/paging.h"
#include "app/pageviews/pageviews.h"
#include "app/picturemenu/picturemenuclicks.h"
#include "app/prefetch/decodeahead.h"
#include "app/records/recordtyping.h"
#include "app/recovery/textrecovery.h"
#include "app/ruler/readingruler.h"
#include "app/scanview/gestures.h"
#include "app/scanview/wholepicture.h"
#include "app/settings/settingsstore.h"
#include "app/window/windowsizing.h"
#include "platform/handlerguard.h"
#include "platform/messagebox.h"
#include "platform/pathform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QWheelEvent>

#include <type_traits>

namespace {

// The layout keeps pixel font sizes as a dynamic property, as the .ui format has only points.
void applyPixelFontSizes(QWidget *root) {
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        const QVariant pixels = widget->property("fontPixelSize");
        if (!pixels.isValid())
            continue;
        QFont font = widget->font();
        font.setPixelSize(pixels.toInt());
        widget->setFont(font);
    }
}

// lastResult: the dialog's previous result, where it opens with that name filled in.
std::unique_ptr<QFileDialog> makeFileDialog(QWidget *parent, const QString &name,
                                            const QString &title, QFileDialog::AcceptMode mode,
                                            const QString &lastResult) {
    auto dialog = std::make_unique<QFileDialog>(parent, title);
    dialog->setObjectName(name);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontConfirmOverwrite); // the program must not ask
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile); // a typed name of a missing file is accepted
    // Every file is listed, also those without a dot, under the platform's usual filter name.
    dialog->setNameFilter(QStringLiteral("All File Types(*)"));
    if (auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
        types->setItemText(0, QStringLiteral("All File Types(*.*)"));
    if (!lastResult.isEmpty())
        dialog->selectFile(lastResult);
    return dialog;
}

} // namespace

TForm1::TForm1(const QString &resumeFolder, const QString &recoveryFolder,
               const QString &settingsFolder, QWidget *parent)
    : QWidget(parent), Settings(std::make_unique<SettingsStore>(settingsFolder)),
      m_resumeFolder(resumeFolder) {
    ui.setupUi(this);
    applyPixelFontSizes(this);
    // The store tells this once the event loop runs: at start, once the window is up.
    connect(Settings.get(), &SettingsStore::damagedFileKept, this, [](const QString &text) {
        platform::runGuarded([&] { platform::ShowMessage(text); });
    });
    // A normal resizable border; the layout's size is the smallest (see window/).
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    // The capabilities, each a room of its own; a room asks another only through what it is
    // given here.
    // The page on screen and paging through the folder and the pages inside files.
    Pages = std::make_unique<Paging>(
        *ui.Image1, *Settings, Workspace.ImageFileName,
        PagingPartners{
            .leavingPage = [this] { Views->remember(); },
            .rememberedView = [this](const PageKey &key) { return Views->remembered(key); },
            .showView = [this](const PageView &view) { Views->show(view); },
            .showDecodedAhead =
                [this](const PageRef &page, int boxTop) {
                    return PagesAhead->showPrefetchedPage(page, boxTop);
                },
            .decodedHere =
                [this](const PageRef &page, std::chrono::nanoseconds took) {
                    PagesAhead->pageDecodedOnDemand(page, took);
                },
            .pageTried = [this] { PagesAhead->pageShown(); },
            .pageCameUp = [this] { LineSteps->prepare(); },
        });
    connect(Pages.get(), &Paging::chosenPageShown, this, &TForm1::UpdateBanner);
    // The shown page's neighbours decoded ahead, and its whole picture.
    PagesAhead = std::make_unique<DecodeAhead>(
        *ui.Image1, *Pages,
        WholePictureAsks{.waits = [this](QSize size) { return WholePictureWaits(size); },
                         .prepare = [this] { PrepareWholePicture(); }});
    // The window's size kept, the controls following it.
    WindowSize = std::make_unique<WindowSizing>(
        *this,
        QList<QWidget *>{ui.Label1, ui.Memo1, ui.Button1, ui.Button2, ui.Button3, ui.Button4,
                         ui.Button5, ui.Edit1, ui.ScrollBar1, ui.ScrollBar2},
        *ui.Image1, *Settings);
    connect(WindowSize.get(), &WindowSizing::pictureAreaChanged, this,
            [this] { platform::runGuarded([this] { PrepareWholePicture(); }); });
    Pages->showBuiltInPicture();
    // Every page's view as it was left.
    Views = std::make_unique<PageViews>(
        *ui.Image1, *ui.ScrollBar1, *Settings, Pages->onScreen(),
        PageViews::Adjustments{[this] { return Tones->current(); },
                               [this](const PictureAdjustments &set) { Tones->set(set); }});
    // The line step and typewriter mode.
    LineSteps = std::make_unique<LineStep>(*ui.Image1, *ui.Memo1, *this, *Settings);
    Ruler = std::make_unique<ReadingRuler>(*ui.Image1, *ui.Memo1, *LineSteps, *Settings,
                                           [this] { return Tones->current().invert; });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);

    // Files dropped anywhere on the window.
    Drops = std::make_unique<FileDrops>(
        *this, [this](const QString &path) { OpenPicture(path); },
        [this](const QString &path) { OpenTextFile(path); });
    // When a right-click opens the picture's menu.
    PictureMenu = std::make_unique<PictureMenuClicks>(*this, *ui.Image1, *ui.Label1,
                                                      [this] { return Actions->pictureMenu(); });
    StartWholePictures();
    bindHandlers();
    // How the picture is shown: the adjustments and the page's tones.
    Tones = std::make_unique<PictureTones>(*ui.Image1, *Settings);
    connect(Tones.get(), &PictureTones::changed, Views.get(), &PageViews::changed);
    platform::runGuarded([this] { Tones->restore(); });
    // Every key and menu entry beyond the buttons, from one table.
    bindCommands();
    platform::runGuarded([this] { FormCreate(); });
    // The pane's unsaved text kept in a recovery copy; offered back after a crash.
    Recovery = std::make_unique<TextRecovery>(
        recoveryFolder, *ui.Memo1,
        TextRecovery::Window{
            .textFileName = [this] { return Workspace.TextFileName; },
            .textRestored =
                [this](const QString &name) {
                    Workspace.TextFileName = name;
                    MarkedText.restored(name, ui.Memo1->wholeText());
                    UpdateBanner();
                },
            .saveTextThroughDialog = [this] { return SaveTextThroughDialog(); },
        });
    // Typing records: the ditto and the live field-count marks.
    Records =
        std::make_unique<RecordTyping>(*ui.Memo1, [this] { return ui.Edit1->text().toUtf8(); });
    connect(ui.Edit1, &QLineEdit::textChanged, Records.get(), &RecordTyping::separatorChanged);
    // The old letters' keys.
    OldLetters = std::make_unique<OldLetterKeys>(*ui.Memo1, settingsFolder);
}

TForm1::~TForm1() {
    qApp->removeEventFilter(this);
}

void TForm1::bindHandlers() {
    // Every handler runs inside the guard that turns an exception into the error box.
    auto guarded = [this](auto handler) {
        // A handler that takes no arguments ignores what the signal carries (clicked's bool).
        return [this, handler](auto &&...args) {
            platform::runGuarded([&] {
                if constexpr (std::is_invocable_v<decltype(handler), TForm1 *, decltype(args)...>)
                    (this->*handler)(args...);
                else
                    (this->*handler)();
            });
        };
    };
    connect(ui.Button1, &QPushButton::clicked, this, guarded(&TForm1::Button1Click));
    connect(ui.Button2, &QPushButton::clicked, this, guarded(&TForm1::Button2Click));
    connect(ui.Button3, &QPushButton::clicked, this, guarded(&TForm1::Button3Click));
    connect(ui.Button4, &QPushButton::clicked, this, guarded(&TForm1::Button4Click));
    connect(ui.Button5, &QPushButton::clicked, this, guarded(&TForm1::Button5Click));
    connect(ui.ScrollBar1, &QScrollBar::valueChanged, this, guarded(&TForm1::ScrollBar1Change));
    connect(ui.ScrollBar2, &QScrollBar::valueChanged, this, guarded(&TForm1::ScrollBar2Change));
    connect(Timer1, &QTimer::timeout, this, guarded(&TForm1::Timer1Timer));
    connect(ui.Image1, &platform::PictureBox::mouseDown, this, guarded(&TForm1::Image1MouseDown));
    connect(ui.Image1, &platform::PictureBox::mouseMove, this, guarded(&TForm1::Image1MouseMove));
    connect(ui.Image1, &platform::PictureBox::mouseUp, this, guarded(&TForm1::Image1MouseUp));
    connect(ui.Memo1, &platform::MemoEdit::mouseDown, this, guarded(&TForm1::Memo1MouseDown));
    connect(ui.Memo1, &platform::MemoEdit::mouseMove, this, guarded(&TForm1::Memo1MouseMove));
    connect(ui.Memo1, &platform::MemoEdit::mouseUp, this, guarded(&TForm1::Memo1MouseUp));
    connect(ui.Memo1, &platform::MemoEdit::doubleClicked, this, guarded(&TForm1::Memo1DblClick));
    connect(ui.Memo1, &platform::MemoEdit::keyUp, this, guarded(&TForm1::Memo1KeyUp));
    // Key preview: the window sees every key press before the focused control does.
    qApp->installEventFilter(this);
}

void TForm1::bindCommands() {
    Actions = std::make_unique<Commands>();
    using C = CommandId;
    const auto inFolder = [this] {
        return !Workspace.ImageFileName.isEmpty() && Workspace.ImageFileName != BuiltInImageMark;
    };
    Actions->bind(C::OpenPicture, [this] { Button1Click(); });
    Actions->bind(
        C::NextPage, [this] { Pages->showNeighbourPage(1); }, nullptr, inFolder);
    Actions->bind(
        C::PreviousPage, [this] { Pages->showNeighbourPage(-1); }, nullptr, inFolder);
    Actions->bind(C::TurnClockwise, [this] { TurnPicture(1); });
    Actions->bind(C::TurnCounterClockwise, [this] { TurnPicture(-1); });
    Actions->bind(C::ZoomIn, [this] { StepZoom(1); });
    Actions->bind(C::ZoomOut, [this] { StepZoom(-1); });
    Actions->bind(C::FitWidth, [this] { FitPageWidth(); });
    Actions->bind(C::FitHeight, [this] { FitPageHeight(); });
    struct AdjustmentBinding {
        C id;
        AdjustmentCommand command;
        bool PictureAdjustments::*state = nullptr; // a switch's
    };
    using A = AdjustmentCommand;
    const AdjustmentBinding adjustments[] = {
        {C::AutoLevels, A::AutoLevels, &PictureAdjustments::autoLevels},
        {C::Invert, A::Invert, &PictureAdjustments::invert},
        {C::Grey, A::Grey, &PictureAdjustments::grey},
        {C::MoreContrast, A::MoreContrast},
        {C::LessContrast, A::LessContrast},
        {C::Lighter, A::Lighter},
        {C::Darker, A::Darker},
        {C::LighterMidtones, A::LighterMidtones},
        {C::DarkerMidtones, A::DarkerMidtones},
        {C::ResetAdjustments, A::Reset},
    };
    for (const AdjustmentBinding &adjustment : adjustments) {
        const auto state = adjustment.state;
        Actions->bind(
            adjustment.id, [this, command = adjustment.command] { Tones->run(command); },
            state ? std::function<bool()>([this, state] { return Tones->current().*state; })
                  : nullptr);
    }
    Actions->bind(C::NextLine, [this] { LineSteps->step(1); });
    Actions->bind(C::PreviousLine, [this] { LineSteps->step(-1); });
    Actions->bind(
        C::TypewriterMode, [this] { LineSteps->switchTypewriterMode(); },
        [this] { return LineSteps->typewriter(); });
    Actions->bind(
        C::ReadingRuler, [this] { Ruler->switchOnOff(); }, [this] { return Ruler->isOn(); });
    Actions->bind(C::QuickSave, [this] { Memo1DblClick(); });
    const std::pair<C, QPoint> pans[] = {
        {C::PanLeft, {-PanStep, 0}},         {C::PanRight, {PanStep, 0}},
        {C::PanUp, {0, -PanStep}},           {C::PanDown, {0, PanStep}},
        {C::FinePanLeft, {-FinePanStep, 0}}, {C::FinePanRight, {FinePanStep, 0}},
        {C::FinePanUp, {0, -FinePanStep}},   {C::FinePanDown, {0, FinePanStep}},
    };
    for (const auto &[id, by] : pans)
        Actions->bind(id, [this, by = by] { PanPicture(by); });
    Actions->bind(C::Ditto, [this] { Records->dittoField(); });
    // The Enter is typed as always, and the next line comes up.
    Actions->bindKeyHandler(C::TypewriterEnter, [this](const QKeyEvent &event) {
        if (LineSteps->isTypewriterEnter(event))
            LineSteps->step(1);
        return false;
    });
    Actions->bindKeyHandler(C::OldLetter, [this](const QKeyEvent &event) {
        return OldLetters->handleOldLetterKey(event);
    });
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    PagesAhead->noteInput(event);
    // A key press reaches the filter once for each widget it propagates to: take the first, the
    // window's focus widget. Not the application's: a window the system has not activated
    // (Wine without a window manager) still gets keys, while the application has no focus.
    QWidget *const receiver = focusWidget() ? focusWidget() : this;
    if (event->type() == QEvent::KeyPress && watched == receiver) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        platform::runGuarded([&] { FormKeyDown(keyEvent->key()); });
        const KeyFocus focus = watched == ui.Memo1                        ? KeyFocus::Pane
                               : qobject_cast<const QLineEdit *>(watched) ? KeyFocus::TextField
                                                                          : KeyFocus::Elsewhere;
        if (Actions->handleKey(*keyEvent, focus))
            return true; // a command's key goes no further than the window
    }
    if (PictureMenu->handleEvent(watched, event))
        return true; // a right-click on the picture: its menu
    // Files dropped anywhere on the window open, even over the pane, which would paste names.
    if (Drops->handleFileDrop(watched, event))
        return true;
    // The wheel over the picture and the banner lying on it moves or zooms the picture.
    if (event->type() == QEvent::Wheel && (watched == ui.Image1 || watched == ui.Label1)) {
        PictureWheel(static_cast<QWheelEvent *>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (WindowSize) // not while the window is still being built from the layout
        WindowSize->windowResized();
}

void TForm1::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && WindowSize)
        WindowSize->windowStateChanged();
}

void TForm1::closeEvent(QCloseEvent *event) {
    if (!Recovery->mayGoWithUnsavedText()) {
        event->ignore();
        return;
    }
    Views->remember();
    WindowSize->keepWindowSize();
    Settings->writeNow();
    QWidget::closeEvent(event);
}

QString TForm1::ResumeFilePath() const {
    return QDir::toNativeSeparators(QDir(m_resumeFolder).filePath(QStringLiteral("vellodex.ini")));
}

std::unique_ptr<QFileDialog> TForm1::OpenDialog1() {
    const QString name = QStringLiteral("OpenDialog1");
    return makeFileDialog(this, name, QStringLiteral("Open existing file"), QFileDialog::AcceptOpen,
                          m_lastDialogResult.value(name));
}

std::unique_ptr<QFileDialog> TForm1::SaveDialog1() {
    const QString name = QStringLiteral("SaveDialog1");
    return makeFileDialog(this, name, QStringLiteral("Save file as"), QFileDialog::AcceptSave,
                          m_lastDialogResult.value(name));
}

QString TForm1::ExecuteFileDialog(std::unique_ptr<QFileDialog> dialog) {
    const QString chosen =
        dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    // Next time the dialog opens in this result's folder with its name filled in.
    if (!chosen.isEmpty())
        m_lastDialogResult.insert(dialog->objectName(), chosen);
    // Whatever ended the dialog, none of its windows may stay up holding the input.
    for (QCompleter *completer : dialog->findChildren<QCompleter *>()) {
        if (completer->popup())
            completer->popup()->hide();
    }
    return platform::systemPathForm(chosen);
}

void TForm1::FormCreate() {
    ui.ScrollBar1->setValue(950);
    ui.ScrollBar2->setValue(10);
    Workspace.TextFileName = NotSpecifiedMark;
    Workspace.ImageFileName = BuiltInImageMark;
    // The banner shows the workspace as it stands, also when the restore failed halfway.
    const auto showWorkspace = qScopeGuard([this] { UpdateBanner(); });
    RestoreWorkspace();
}
