// Program start: application object, title, main window, message loop.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Peltrix Kvo: Consulta de datos en Internet"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Peltrix KVO: Consulta de datos en Internet (1.0.3.0)"));
    window.resize(790, 579);
    window.show();
    return QApplication::exec();
}
