#include "app/unit1.h"

// Dragging the picture with the left button, and the text pane with the left button after Alt.
// The anchor stays where the button went down: X, Y are relative to the moved control, so after
// each move the grabbed point is under the cursor again.

namespace {

void moveBy(QWidget *control, int dx, int dy) {
    control->move(control->x() + dx, control->y() + dy);
}

// The press on the picture and on the pane: only the left button arms a drag.
void pressForDrag(WorkspaceState &workspace, Qt::MouseButton button, int X, int Y) {
    if (button != Qt::LeftButton) {
        workspace.Dragging = false;
        return;
    }
    workspace.Dragging = true;
    workspace.DragStartX = X;
    workspace.DragStartY = Y;
}

} // namespace

void TForm1::FormKeyDown(int key) {
    Workspace.AltDown = key == Qt::Key_Alt;
}

void TForm1::Memo1KeyUp(int) {
    Workspace.AltDown = false;
}

void TForm1::Image1MouseDown(Qt::MouseButton button, int X, int Y) {
    pressForDrag(Workspace, button, X, Y);
}

void TForm1::Image1MouseMove(Qt::MouseButtons buttons, int X, int Y) {
    // A release swallowed by a modal box would otherwise leave the picture following the mouse.
    if (buttons == Qt::NoButton)
        Workspace.Dragging = false;
    if (Workspace.Dragging)
        moveBy(ui.Image1, X - Workspace.DragStartX, Y - Workspace.DragStartY);
}

void TForm1::Image1MouseUp(Qt::MouseButton, int, int) {
    Workspace.Dragging = false;
}

void TForm1::Memo1MouseDown(Qt::MouseButton button, int X, int Y) {
    pressForDrag(Workspace, button, X, Y);
}

void TForm1::Memo1MouseMove(Qt::MouseButtons buttons, int X, int Y) {
    if (buttons == Qt::NoButton)
        Workspace.Dragging = false;
    if (Workspace.AltDown && Workspace.Dragging)
        moveBy(ui.Memo1, X - Workspace.DragStartX, Y - Workspace.DragStartY);
}

void TForm1::Memo1MouseUp(Qt::MouseButton, int, int) {
    Workspace.Dragging = false;
}
