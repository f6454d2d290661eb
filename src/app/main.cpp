// Program start: the application object with its title and general error handler, the main window and
// the message loop. No command-line argument is read.
#include "app/consulta_net.h"
#include "app/kvo_application.h"

int main(int argc, char** argv)
{
    kvo::app::KvoApplication app(argc, argv);
    kvo::app::KvoApplication::setUp(app);
    kvo::app::TfConsultaNet fConsultaNet;
    fConsultaNet.show();
    return kvo::app::KvoApplication::exec();
}
