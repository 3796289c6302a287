#pragma once

#include "FakeModelServer.h"

#include <QString>

// The fake server under its loopback address.
inline QString loopbackBase(const FakeModelServer& server, const QString& path = QStringLiteral("/v1"))
{
    return server.url(path);
}

// The same server under an address that reaches 127.0.0.1 but does not read as loopback to the
// settings' text test, so the rules for cloud vendors apply.
inline QString cloudBase(const FakeModelServer& server, const QString& path = QStringLiteral("/v1"))
{
    return QStringLiteral("http://127.1:") + QString::number(server.port()) + path;
}
