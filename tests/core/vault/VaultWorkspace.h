#pragma once

// A workspace on disk for the store and scan tests, and a stand-in for the services the store
// calls (so a test sees what was asked and can hold the scan at a known point).
#include "foundation/AtomicFile.h"
#include "foundation/Sha256.h"
#include "vault/VaultCatalog.h"
#include "vault/VaultScanner.h"
#include "vault/VaultServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>

#include <atomic>
#include <functional>

class VaultWorkspace {
public:
    explicit VaultWorkspace(QString root) : m_root(std::move(root)) {}

    const QString& root() const { return m_root; }
    QString path(const QString& rel) const { return m_root + u'/' + rel; }
    bool exists(const QString& rel) const { return QFileInfo::exists(path(rel)); }

    // Writes a file, making its folders; returns its absolute path.
    QString write(const QString& rel, const QByteArray& bytes) const
    {
        const QString p = path(rel);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(bytes);
        return p;
    }
    QByteArray read(const QString& rel) const { return AtomicFile::read(path(rel)).value_or(QByteArray()); }

    static QString sha(const QByteArray& bytes) { return Sha256::hex(bytes); }
    // "<first eight digits of the content's hash>_<name>".
    static QString storedName(const QByteArray& bytes, const QString& name) { return sha(bytes).left(8) + u'_' + name; }

    // A catalog record for a stored file.
    static CatalogFile entry(qint64 id, const QString& rel, const QByteArray& bytes, const QStringList& tags = {})
    {
        CatalogFile e;
        e.id = id;
        e.filename = rel.section(u'/', -1);
        e.filePath = rel;
        e.path = rel;
        e.tags = tags;
        e.fileHash = sha(bytes);
        e.byteSize = bytes.size();
        return e;
    }
    void writeCatalog(const QList<CatalogFile>& files, qint64 nextFileId = 1) const
    {
        VaultCatalog c;
        c.files = files;
        c.nextFileId = nextFileId;
        VaultScanner::writeCatalog(c, m_root);
    }
    VaultCatalog catalog() const
    {
        return VaultCatalog::fromJson(read(QStringLiteral(".plivet/catalog.json"))).value_or(VaultCatalog());
    }

    // Names of the files in the user's trash (wherever the platform keeps it below `home`).
    static QStringList trashed(const QString& home)
    {
        QStringList out;
        QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (p.contains(QLatin1String("/Trash/files/"))) out.append(QFileInfo(p).fileName());
        }
        return out;
    }

private:
    QString m_root;
};

// Runs the event loop until `done` holds; false when it did not within ten seconds.
inline bool spinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Records what the store asks and can hold the scan inside its first text extraction.
class RecordingServices : public VaultServices {
public:
    Consolidation consolidate(const QString&) const override
    {
        ++consolidations;
        if (m_held) startedWhileHeld = true;
        QMutexLocker lock(&m_mutex);
        return nextConsolidation;
    }
    QString extractText(const QString& path) const override
    {
        {
            QMutexLocker lock(&m_mutex);
            extracted.append(QFileInfo(path).fileName());
        }
        if (holdFirstExtraction.exchange(false)) {
            m_held = true;
            m_inside.release();
            m_release.tryAcquire(1, 10000);
            m_held = false;
        }
        return extractedText;
    }
    void writeKeywords(const QStringList& tags, const QString& imagePath) const override
    {
        QMutexLocker lock(&m_mutex);
        keywordWrites.append({imagePath, tags});
    }
    void rewriteLabelIndex(const QString&, const QList<VaultFile>& files, const PlivetLexicon*) const override
    {
        ++labelIndexWrites;
        lastLabelFiles = files;
    }

    // Waits until the scan sits in the held extraction; then releases it.
    bool waitUntilHeld() { return spinUntil([&] { return m_inside.tryAcquire(1, 0); }); }
    void release() { m_release.release(); }

    mutable std::atomic<int> consolidations{0};
    mutable std::atomic<int> labelIndexWrites{0};
    mutable std::atomic<bool> holdFirstExtraction{false};
    mutable std::atomic<bool> startedWhileHeld{false};  // a scan began while another was held
    mutable QStringList extracted;
    mutable QList<QPair<QString, QStringList>> keywordWrites;
    mutable QList<VaultFile> lastLabelFiles;
    QString extractedText = QStringLiteral("extracted body");
    Consolidation nextConsolidation;

private:
    mutable QMutex m_mutex;
    mutable QSemaphore m_inside;
    mutable QSemaphore m_release;
    mutable std::atomic<bool> m_held{false};
};
