#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <optional>

class QProcessEnvironment;

#include <gtest/gtest.h>

// Points HOME and the XDG folders at a fresh temporary folder for the lifetime of the object, so
// nothing a test does reaches the real home or settings. Also opens the shared settings store
// there and replaces the secret service by an in-memory one.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString documents() const { return m_dir.path() + QStringLiteral("/Documents"); }
    // A path inside the temporary home.
    QString file(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

    // This process's environment with HOME and the XDG folders pointed at `home`, laid out as a
    // TempHome lays out its own: for a child process that must live in that home.
    static QProcessEnvironment childEnvironment(const QString& home);

private:
    QTemporaryDir m_dir;
    QMap<QByteArray, std::optional<QByteArray>> m_saved;
};

// A test fixture that owns a TempHome.
class TempHomeTest : public ::testing::Test {
protected:
    TempHome home;
};
