// The yardstick of the start-up benchmark: a plain Qt window of the application's size that says
// "painted" on its first paint.

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class Window final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor(0xfa, 0xfa, 0xfa));
        if (!m_painted) {
            m_painted = true;
            std::printf("painted\n");
            std::fflush(stdout);
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(1180, 820);
    window.show();
    return app.exec();
}
