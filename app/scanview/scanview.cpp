#include "app/unit1.h"

void TForm1::Button1Click() {}

void TForm1::ScrollBar1Change() {
    ui.Image1->resize(ui.Image1->width(), ui.ScrollBar1->value());
}

void TForm1::LoadPicture(const QString &) {}
