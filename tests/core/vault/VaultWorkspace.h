#pragma once

// A workspace on disk for the store and scan tests, and a stand-in for the services the store
// calls (so a test sees what was asked and can hold the scan at a known point).
#include "foundation/AtomicFile.h"
#include "foundation/Sha256.h"
#include "vault/VaultCatalog.h"
#include "vault/VaultScanner.h"
#include "vault/VaultServices.h"
#include "vault/WorkspaceConfirmation.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSemaphore>

#include <atomic>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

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

    // Every entry under the folder, hidden ones included, by relative path: a file's bytes, and an
    // empty value under "<path>/" for a folder.
    static QMap<QString, QByteArray> contentsOf(const QString& folder)
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(folder).relativeFilePath(path);
            if (it.fileInfo().isDir()) out.insert(rel + u'/', {});
            else out.insert(rel, AtomicFile::read(path).value_or(QByteArray()));
        }
        return out;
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

// The question before a folder is organised, answered by the test: `answer` every time, after
// `whileAsked` (which sees the store waiting for the answer) has run.
class ScriptedConfirmation : public WorkspaceConfirmation {
public:
    bool answer = false;
    QList<Request> asked;
    std::function<void()> whileAsked;
    bool confirm(const Request& request) override
    {
        asked.append(request);
        if (whileAsked) whileAsked();
        return answer;
    }
};

// Makes a folder unreadable for this process while it lives: mode 000 and, for root (who reads
// such a folder all the same), the process acting as an unprivileged user over `tree`, which it
// then owns. Everything is given back at the end.
class UnreadableFolder {
public:
    UnreadableFolder(QString folder, QString tree) : m_folder(std::move(folder)), m_tree(std::move(tree))
    {
        m_asRoot = ::geteuid() == 0;
        if (m_asRoot) own(m_tree, kNobody);
        ::chmod(QFile::encodeName(m_folder).constData(), 0);
        if (m_asRoot && (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)) m_asRoot = false;
    }
    ~UnreadableFolder()
    {
        if (m_asRoot) {
            [[maybe_unused]] const int uid = ::seteuid(0);
            [[maybe_unused]] const int gid = ::setegid(0);
        }
        ::chmod(QFile::encodeName(m_folder).constData(), 0755);
        if (::geteuid() == 0) own(m_tree, 0);
    }
    UnreadableFolder(const UnreadableFolder&) = delete;
    UnreadableFolder& operator=(const UnreadableFolder&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    static void own(const QString& tree, uid_t id)
    {
        [[maybe_unused]] int r = ::lchown(QFile::encodeName(tree).constData(), id, id);
        QDirIterator it(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) r = ::lchown(QFile::encodeName(it.next()).constData(), id, id);
    }

    QString m_folder;
    QString m_tree;
    bool m_asRoot = false;
};

// Tests wait for what they wait on (a completion, a held step, a release), never for a guessed
// time. This only keeps a broken test from hanging until the suite's own time-out: far beyond
// what the work takes on a loaded machine, where a photo's analysis alone can take seconds.
constexpr int kPatienceMs = 120000;

// Runs the event loop until `done` holds (checked after every event, and at least every 20 ms);
// false only when the safety net ran out first.
inline bool spinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(kPatienceMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A step of the code under test, on any thread, that a test stops at a known point: the step
// sits in hold() until the test calls release(). A step that the test never released goes on
// only after the safety net, and that counts as a failure (overran()), never as a release.
class HeldStep {
public:
    void hold() const
    {
        m_inside.release();
        if (!m_release.tryAcquire(1, kPatienceMs)) m_overran = true;
    }
    // Waits until a step sits in hold().
    bool waitUntilHeld() const { return spinUntil([&] { return m_inside.tryAcquire(1, 0); }); }
    void release() const { m_release.release(); }
    bool overran() const { return m_overran; }

private:
    mutable QSemaphore m_inside;
    mutable QSemaphore m_release;
    mutable std::atomic<bool> m_overran{false};
};

// Records what the store asks and can hold a refresh at its start (the consolidation) or inside
// the scan's first text extraction.
class RecordingServices : public VaultServices {
public:
    Consolidation consolidate(const QString&) const override
    {
        ++consolidations;
        if (m_held) startedWhileHeld = true;
        if (holdConsolidation.exchange(false)) hold();
        QMutexLocker lock(&m_mutex);
        return nextConsolidation;
    }
    QString extractText(const QString& path) const override
    {
        {
            QMutexLocker lock(&m_mutex);
            extracted.append(QFileInfo(path).fileName());
        }
        if (holdFirstExtraction.exchange(false)) hold();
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

    // Waits until the scan sits in the held step; then releases it.
    bool waitUntilHeld() { return m_step.waitUntilHeld(); }
    void release() { m_step.release(); }
    // Whether a held step went on without a release (the test is broken).
    bool overran() const { return m_step.overran(); }

    mutable std::atomic<int> consolidations{0};
    mutable std::atomic<int> labelIndexWrites{0};
    mutable std::atomic<bool> holdFirstExtraction{false};
    mutable std::atomic<bool> holdConsolidation{false};  // the next refresh stops at its very start
    mutable std::atomic<bool> startedWhileHeld{false};  // a scan began while another was held
    mutable QStringList extracted;
    mutable QList<QPair<QString, QStringList>> keywordWrites;
    mutable QList<VaultFile> lastLabelFiles;
    QString extractedText = QStringLiteral("extracted body");
    Consolidation nextConsolidation;

private:
    void hold() const
    {
        m_held = true;
        m_step.hold();
        m_held = false;
    }

    mutable QMutex m_mutex;
    HeldStep m_step;
    mutable std::atomic<bool> m_held{false};
};
