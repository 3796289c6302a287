#pragma once

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLockFile>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// The tiny random models make_models.py writes with the logits of its own numpy forward pass:
// "qwen2-q4", "qwen3-q8", "llama-bf16", "llama-q4-mixed", and "blank" (every reply empty).
namespace LmTestModels {

inline QString scriptDir() { return QStringLiteral(PLIVET_SOURCE_DIR "/tests/core/engines/lm"); }

// Debian's python3 carries numpy; a python3 elsewhere on PATH may not.
inline QString python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// The models, made once for all test processes: in the build tree, under the hash of the
// script, so a changed script makes them again. Empty (with a failure recorded) when the script
// could not run.
inline QString root()
{
    static QString made;
    static QString failure;
    if (made.isEmpty() && failure.isEmpty()) {
        QFile script(scriptDir() + QStringLiteral("/make_models.py"));
        script.open(QIODevice::ReadOnly);
        const QString key = QString::fromLatin1(QCryptographicHash::hash(script.readAll(), QCryptographicHash::Sha1).toHex().left(12));
        const QString base = QCoreApplication::applicationDirPath() + QStringLiteral("/lm-models");
        const QString target = base + QLatin1Char('/') + key;
        QDir().mkpath(base);
        QLockFile lock(target + QStringLiteral(".lock"));
        lock.tryLock(300000);
        if (!QFileInfo::exists(target)) {
            QTemporaryDir staging(base + QStringLiteral("/staging-XXXXXX"));
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(python(), {script.fileName(), staging.path()});
            if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                failure = QStringLiteral("make_models.py failed (it needs python3 with numpy: scripts/install-deps): ") +
                          QString::fromUtf8(p.readAll()) + p.errorString();
            else if (QDir().rename(staging.path(), target))
                staging.setAutoRemove(false);
            // Models of an earlier script are of no more use.
            for (const QString& old : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (old != key && !old.startsWith(QLatin1String("staging-"))) QDir(base + QLatin1Char('/') + old).removeRecursively();
        }
        if (failure.isEmpty()) made = target;
    }
    if (!failure.isEmpty()) ADD_FAILURE() << failure.toStdString();
    return made;
}

inline QString folder(const QString& name)
{
    const QString r = root();
    return r.isEmpty() ? QString() : r + QLatin1Char('/') + name;
}

inline QJsonObject reference(const QString& name)
{
    QFile f(folder(name) + QStringLiteral("/reference.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

inline std::vector<int> ids(const QJsonValue& list)
{
    std::vector<int> out;
    for (const QJsonValue& v : list.toArray()) out.push_back(v.toInt());
    return out;
}

// Copies a model folder to `target` (created), for tests that change it.
inline bool copy(const QString& name, const QString& target)
{
    const QString from = folder(name);
    if (from.isEmpty() || !QDir().mkpath(target)) return false;
    for (const QString& file : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(from + QLatin1Char('/') + file, target + QLatin1Char('/') + file)) return false;
    return true;
}

}  // namespace LmTestModels
