// Calderwick: converts Excel workbooks to OpenDocument spreadsheets in one batch.
#include "core/ApplicationTitle.h"
#include "core/QSettingsStore.h"
#include "app/gui/EventLoopHeavyWork.h"
#include "app/gui/Form1.h"
#include "app/gui/QtPlatform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(cw::kProductTitle);
    QApplication::setOrganizationName(cw::kSettingsApplication);
    QApplication::setDesktopFileName(QStringLiteral("calderwick"));

    // Reading and writing a workbook runs off the window's thread; the window keeps answering.
    cw::installEventLoopHeavyWorkRunner();

    cw::QtPlatform platform;
    cw::QSettingsStore settings;
    cw::Form1 form(platform, settings);
    platform.setOwner(&form);
    form.Form_Load();
    QApplication::setWindowIcon(form.windowIcon());
    form.show();
    return app.exec();
}
