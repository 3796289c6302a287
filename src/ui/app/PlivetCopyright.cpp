/*
 * Supplies two fixed credit lines and the version set on QCoreApplication, read at each call, so
 * setApplicationVersion() must run first for its value to show.
 */
#include "app/PlivetCopyright.h"

#include <QCoreApplication>

namespace PlivetCopyright {

QString shortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
}

QString makerLine() { return QStringLiteral("Made by the Plivet developers"); }

QString copyrightLine() { return QStringLiteral("Copyright © 2025 the Plivet developers. All rights reserved."); }

}  // namespace PlivetCopyright
