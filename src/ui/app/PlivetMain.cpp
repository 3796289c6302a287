#include "app/PlivetMain.h"

#include "app/AppIcon.h"
#include "app/PlivetApp.h"
#include "app/ThemeAppDelegate.h"

#include <QApplication>
#include <QIcon>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <langinfo.h>

int PlivetMain::run(int argc, char** argv, const Started& started)
{
    // Archive member names and tool output are UTF-8; make sure the C library agrees.
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        setenv("LC_CTYPE", "C.UTF-8", 1);
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plivet"));
    QApplication::setApplicationVersion(QStringLiteral(PLIVET_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("plivet"));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setWindowIcon(AppIcon::icon());
    // Symbolic icons come from the desktop's theme; a bare session still finds the common one.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));

    ThemeAppDelegate::applicationWillFinishLaunching();

    PlivetApp plivet;
    plivet.start();
    if (started) started(plivet);
    return app.exec();
}
