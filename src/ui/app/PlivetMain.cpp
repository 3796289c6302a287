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
#ifdef __GLIBC__
#include <malloc.h>
#endif

int PlivetMain::run(int argc, char** argv, const Started& started)
{
    // Archive member names and tool output are UTF-8; make sure the C library agrees.
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        setenv("LC_CTYPE", "C.UTF-8", 1);
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }

#ifdef __GLIBC__
    // A refresh reads far more than it keeps, on many pool threads. With an arena per thread what
    // is freed stays scattered over all of them, and a large workspace's resident memory grows to
    // nearly twice what is in use; two arenas keep it close, at no cost to a scan we could measure.
    if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 2);
#endif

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
