#include "app/adjustments/adjustments.h"
#include "app/linestep/linestep.h"
#include "app/pages/paging.h"
#include "app/picturemenu/picturemenu.h"
#include "app/unit1.h"
#include "platform/handlerguard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

// The picture's menu in the window: which commands it lists, with the keys that run them.

QList<PictureCommandGroup> TForm1::PictureCommands() {
    // Each command runs inside the handler guard, as its key or button would.
    const auto guarded = [this](auto step) {
        return [this, step] { platform::runGuarded([&] { step(this); }); };
    };
    const bool inFolder =
        !Workspace.ImageFileName.isEmpty() && Workspace.ImageFileName != BuiltInImageMark;

    QList<PictureCommandGroup> groups;
    groups << PictureCommandGroup{
        {QStringLiteral("Открыть фото"), QKeySequence(),
         guarded([](TForm1 *form) { form->Button1Click(); })},
        {QStringLiteral("Следующая страница"), QKeySequence(Qt::ALT | Qt::Key_PageDown),
         guarded([](TForm1 *form) { form->Pages->showNeighbourPage(1); }), std::nullopt, inFolder},
        {QStringLiteral("Предыдущая страница"), QKeySequence(Qt::ALT | Qt::Key_PageUp),
         guarded([](TForm1 *form) { form->Pages->showNeighbourPage(-1); }), std::nullopt, inFolder},
    };
    groups << PictureCommandGroup{
        {QStringLiteral("Повернуть по часовой стрелке"), QKeySequence(Qt::CTRL | Qt::Key_R),
         guarded([](TForm1 *form) { form->TurnPicture(1); })},
        {QStringLiteral("Повернуть против часовой стрелки"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
         guarded([](TForm1 *form) { form->TurnPicture(-1); })},
        {QStringLiteral("Крупнее"), QKeySequence(Qt::CTRL | Qt::Key_Plus),
         guarded([](TForm1 *form) { form->StepZoom(1); })},
        {QStringLiteral("Мельче"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
         guarded([](TForm1 *form) { form->StepZoom(-1); })},
    };
    PictureCommandGroup adjustments;
    for (const AdjustmentKey &entry : adjustmentKeys()) {
        const AdjustmentCommand command = entry.command;
        std::optional<bool> checked;
        if (command == AdjustmentCommand::AutoLevels)
            checked = Adjustments.autoLevels;
        else if (command == AdjustmentCommand::Invert)
            checked = Adjustments.invert;
        else if (command == AdjustmentCommand::Grey)
            checked = Adjustments.grey;
        adjustments << PictureCommand{
            entry.text, entry.key,
            guarded([command](TForm1 *form) { form->RunAdjustment(command); }), checked};
    }
    groups << adjustments;
    groups << PictureCommandGroup{
        {QStringLiteral("Следующая строка"), QKeySequence(Qt::ALT | Qt::Key_Return),
         guarded([](TForm1 *form) { form->StepLine(1); })},
        {QStringLiteral("Предыдущая строка"), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Return),
         guarded([](TForm1 *form) { form->StepLine(-1); })},
        {QStringLiteral("Режим пишущей машинки"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Return),
         guarded([](TForm1 *form) { form->SwitchTypewriterMode(); }), LineSteps->typewriter},
    };
    // Commands of other concerns join here, each concern a group of its own.
    return groups;
}

void TForm1::Image1ContextPopup(QPoint globalPosition) {
    makePictureMenu(this, PictureCommands())->popup(globalPosition);
}

bool TForm1::HandlePictureMenuEvent(QObject *watched, QEvent *event) {
    // On the picture, the banner lying on it, or the bare window where the picture was dragged
    // away; the pane and the other controls keep their own menus.
    const auto onPicture = [&](QPoint at) {
        return watched == ui.Image1 || watched == ui.Label1 || (watched == this && !childAt(at));
    };
    switch (event->type()) {
    case QEvent::ContextMenu: {
        const auto *request = static_cast<QContextMenuEvent *>(event);
        // A click's own request comes at the press on X11 but after the release on Windows: the
        // menu opens at the release whichever comes, and only for a click (below).
        if (request->reason() == QContextMenuEvent::Mouse)
            return onPicture(request->pos());
        // The menu key: here when the focus is on the picture, the window or a control without
        // a menu of its own, which passes the request on to the window.
        if (watched != ui.Image1 && watched != ui.Label1 && watched != this)
            return false;
        platform::runGuarded([&] { Image1ContextPopup(request->globalPos()); });
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && onPicture(mouse->position().toPoint()))
            PictureMenuPress = mouse->globalPosition().toPoint();
        return false; // the drag handlers see it as ever
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        // A press that moves on is a drag, and a menu under it would take its release as a
        // choice.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!PictureMenuPress || !watched->isWidgetType() ||
            static_cast<QWidget *>(watched)->window() != this)
            return false;
        const QPoint at = mouse->globalPosition().toPoint();
        if ((at - *PictureMenuPress).manhattanLength() > QApplication::startDragDistance()) {
            PictureMenuPress.reset();
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   mouse->button() == Qt::RightButton) {
            PictureMenuPress.reset();
            platform::runGuarded([&] { Image1ContextPopup(at); });
        }
        return false; // the drag handlers see it as ever
    }
    default:
        return false;
    }
}
