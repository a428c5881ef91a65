#include "app/unit1.h"

// Dragging the picture and the text pane: filled in with the scan view.

void TForm1::FormKeyDown(int) {}
void TForm1::Memo1KeyUp(int) {}
void TForm1::Image1MouseDown(Qt::MouseButton, int, int) {}
void TForm1::Image1MouseMove(Qt::MouseButtons, int, int) {}
void TForm1::Image1MouseUp(Qt::MouseButton, int, int) {}
void TForm1::Memo1MouseDown(Qt::MouseButton, int, int) {}
void TForm1::Memo1MouseMove(Qt::MouseButtons, int, int) {}
void TForm1::Memo1MouseUp(Qt::MouseButton, int, int) {}
