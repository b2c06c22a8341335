// Calderwick: converts Excel workbooks to OpenDocument spreadsheets in one batch.
#include "app/gui/Form1.h"
#include "app/gui/QtPlatform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Calderwick"));
    QApplication::setOrganizationName(QStringLiteral("Tessovane"));

    cw::QtPlatform platform;
    cw::Form1 form(platform);
    platform.setOwner(&form);
    form.show();
    return app.exec();
}
