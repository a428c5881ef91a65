#include "app/unit1.h"

#include "app/linestep/linestep.h"
#include "app/oldletters/lettertable.h"
#include "app/pages/paging.h"
#include "app/pageviews/pageviews.h"
#include "app/prefetch/decodeahead.h"
#include "app/records/fieldmarks.h"
#include "app/recovery/recoverykeeper.h"
#include "app/scanview/wholepicture.h"
#include "app/settings/settingsstore.h"
#include "platform/handlerguard.h"
#include "platform/messagebox.h"
#include "platform/pathform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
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
    Pages = std::make_unique<Paging>(
        *ui.Image1, *Settings, Workspace.ImageFileName,
        PagingPartners{
            .leavingPage = [this] { RememberPageView(); },
            .rememberedView = [this](const PageKey &key) { return RememberedPageView(key); },
            .showView = [this](const PageView &view) { ShowPageView(view); },
            .showDecodedAhead =
                [this](const PageRef &page, int boxTop) {
                    return PagesAhead->showPrefetchedPage(page, boxTop);
                },
            .decodedHere =
                [this](const PageRef &page, std::chrono::nanoseconds took) {
                    PagesAhead->pageDecodedOnDemand(page, took);
                },
            .pageTried = [this] { PagesAhead->pageShown(); },
            .pageCameUp = [this] { PrepareLineStep(); },
        });
    connect(Pages.get(), &Paging::chosenPageShown, this, &TForm1::UpdateBanner);
    PagesAhead = std::make_unique<DecodeAhead>(
        *ui.Image1, *Pages,
        WholePictureAsks{.waits = [this](QSize size) { return WholePictureWaits(size); },
                         .prepare = [this] { PrepareWholePicture(); }});
    // A normal resizable border; the layout's size is the smallest (see window/).
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    SetUpWindowSizing();
    Pages->showBuiltInPicture();
    StartPageViews();
    StartLineStep();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);

    setAcceptDrops(true);
    StartWholePictures();
    bindHandlers();
    platform::runGuarded([this] { RestoreAdjustments(); });
    platform::runGuarded([this] { FormCreate(); });
    StartRecovery(recoveryFolder);
    StartRecordTyping();
    StartOldLetters(settingsFolder);
}

TForm1::~TForm1() {
    platform::unregisterBeforeKill(this);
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
    connect(ui.Image1, &platform::PictureBox::pictureReplaced, this,
            guarded(&TForm1::PictureReplaced));
    // Key preview: the window sees every key press before the focused control does.
    qApp->installEventFilter(this);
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
        if (HandleGestureKey(*keyEvent) || HandleAdjustmentKey(*keyEvent))
            return true; // a gesture key goes no further than the window
        bool typed = false;
        if (watched == ui.Memo1)
            platform::runGuarded(
                [&] { typed = HandleDittoKey(*keyEvent) || HandleOldLetterKey(*keyEvent); });
        if (typed)
            return true;
    }
    if (HandlePictureMenuEvent(watched, event))
        return true; // a right-click on the picture: its menu
    // Files dropped anywhere on the window open, even over the pane, which would paste names.
    const QEvent::Type type = event->type();
    if ((type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) &&
        watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this &&
        HandleFileDrop(event))
        return true;
    // The wheel over the picture and the banner lying on it moves or zooms the picture.
    if (event->type() == QEvent::Wheel && (watched == ui.Image1 || watched == ui.Label1)) {
        PictureWheel(static_cast<QWheelEvent *>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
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
