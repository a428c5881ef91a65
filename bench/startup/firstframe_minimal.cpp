// The floor: a bare Qt window that decodes the same page and draws it fitted into 950 pixels.
#include "firstframe.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {
class PageView : public QWidget {
public:
    explicit PageView(QImage page) : m_page(std::move(page)) { resize(700, 556); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const int height = 950;
        const int width = m_page.width() * height / m_page.height();
        painter.drawImage(QRect(0, 0, width, height), m_page);
    }

private:
    QImage m_page;
};
} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    PageView view{QImage(QString::fromLocal8Bit(argv[1]))};
    FirstFrameProbe probe;
    view.installEventFilter(&probe);
    view.show();
    return app.exec();
}
