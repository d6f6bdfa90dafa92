// The yardstick for the maker's start: a bare Qt widget program that
// prints "painted" at its first paint and ends.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (done_)
            return;
        done_ = true;
        std::printf("painted\n");
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    bool done_ = false;
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Window w;
    w.resize(760, 550);
    w.show();
    return app.exec();
}
