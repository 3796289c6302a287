// Placing one accepted file in the vault: copy, analysis, note, record, keywords, permissions.
// Runs off the main thread and touches no state of the store.
#include "store/VaultManager.h"

#include "extract/AutoTaggerAnalysis.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/ParallelFor.h"
#include "foundation/Shortcuts.h"
#include "ingest/FileCopy.h"
#include "ingest/FolderEntries.h"
#include "platform/VisionRequests.h"
#include "tagging/AutoTagger.h"
#include "tagging/TagWeightBox.h"
#include "vault/CompanionNote.h"
#include "vault/FileStates.h"
#include "vault/FreshAnalyses.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QCoro/QCoroFuture>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Byte for byte into `to`, which must not exist. Written here rather than with QFile::copy, whose
// fallback leaves a visible "qt_temp.*" beside the target when the process dies mid-copy.
void copyFile(const QString& from, const QString& to)
{
    const auto fail = [&](const QString& reason) {
        return FileError(QStringLiteral("Cannot copy %1: %2").arg(VaultPaths::lastPathComponent(from), reason));
    };
    QFile source;
    if (!AtomicFile::openRegular(source, from)) throw fail(QStringLiteral("not a readable file"));
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw fail(target.errorString());
    char block[256 * 1024];
    for (;;) {
        const qint64 n = source.read(block, sizeof block);
        if (n < 0) throw fail(source.errorString());
        if (n == 0) break;
        if (target.write(block, n) != n) throw fail(target.errorString());
    }
    if (!target.flush()) throw fail(target.errorString());
    target.setPermissions(source.permissions());
}

// The file closes however the copy ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

// As copyFile into a hidden name renamed into place, for a regular file: written as an unnamed file
// of the destination's folder and linked in under its name once whole, so that no half of it is ever
// seen under any name, and no hidden name is created in the folder that every placement of the batch
// writes to. False, with nothing made, where the filesystem or the system has no unnamed files: the
// caller then takes the hidden name.
bool copyUnnamed(const QString& from, const QString& to)
{
    const auto fail = [&](const QString& reason) {
        return FileError(QStringLiteral("Cannot copy %1: %2").arg(VaultPaths::lastPathComponent(from), reason));
    };
    QFile source;
    if (!AtomicFile::openRegular(source, from)) throw fail(QStringLiteral("not a readable file"));
    const qsizetype slash = to.lastIndexOf(u'/');
    if (slash < 0) return false;
    Descriptor target;
    target.fd = ::open(QFile::encodeName(to.left(slash + 1)).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (target.fd < 0) return false;
    char block[256 * 1024];
    for (;;) {
        const qint64 n = source.read(block, sizeof block);
        if (n < 0) throw fail(source.errorString());
        if (n == 0) break;
        for (qint64 done = 0; done < n;) {
            const ssize_t wrote = ::write(target.fd, block + done, static_cast<size_t>(n - done));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) throw fail(systemReason(wrote < 0 ? errno : ENOSPC));
            done += wrote;
        }
    }
    // The permission bits QFile::setPermissions would give it from the source's.
    struct stat st {};
    if (::fstat(source.handle(), &st) != 0) throw fail(systemReason(errno));
    ::fchmod(target.fd, st.st_mode & 0777);
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", target.fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, QFile::encodeName(to).constData(), AT_SYMLINK_FOLLOW) == 0) return true;
    const int error = errno;
    // Without /proc the file cannot be named; it goes with the descriptor.
    if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0) return false;
    throw FileError(QStringLiteral("Cannot store %1: %2").arg(VaultPaths::lastPathComponent(to), systemReason(error)));
}

// A package's members, folders recreated and regular files copied. Links are left out, so the
// copy never points outside the workspace; so are sockets, pipes and devices. The package's
// hash reads only its regular files, so the copy hashes as the source did.
void copyFolderContents(const QString& from, const QString& to)
{
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir()) {
            if (::mkdir(QFile::encodeName(target).constData(), 0755) != 0)
                throw FileError(QStringLiteral("Cannot create folder %1: %2").arg(target, systemReason(errno)));
            copyFolderContents(entry.filePath(), target);
        } else if (entry.isFile()) {
            copyFile(entry.filePath(), target);
        }
    }
}

// The source item at the destination, which does not exist yet. It is written under a hidden
// name and renamed into place once whole: half a document (a crash, a full disk) must never be
// taken in by the next rescan.
void copyItem(const QString& source, const QString& destination)
{
    if (Shortcuts::on(Shortcuts::unnamedCopies) && !QFileInfo(source).isDir() && copyUnnamed(source, destination)) return;
    const QString partial = FolderEntries::partialSibling(destination);
    if (FolderEntries::kindOf(partial) != FolderEntries::Kind::none) FileCopy::removeItem(partial);  // a crash's leftover
    try {
        if (!QFileInfo(source).isDir()) {
            copyFile(source, partial);
        } else {
            if (::mkdir(QFile::encodeName(partial).constData(), 0755) != 0)
                throw FileError(QStringLiteral("Cannot create folder %1: %2").arg(partial, systemReason(errno)));
            copyFolderContents(source, partial);
        }
        if (!FolderEntries::renameIntoPlace(partial, destination))
            throw FileError(QStringLiteral("Cannot store %1: %2").arg(VaultPaths::lastPathComponent(destination),
                                                                      systemReason(errno)));
    } catch (...) {
        FileCopy::removeItem(partial);
        throw;
    }
}

// The threads a batch's notes are written in. Writing a note waits for it to reach the disk, and
// many such waits at once cost little more than one: there are more of these threads than cores.
QThreadPool& writingPool()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;  // never destroyed, like the global pool
        p->setMaxThreadCount(std::max(8, 4 * QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

// Writes started on the writing pool, and the wait for all of them.
class WriteQueue {
public:
    void start(std::function<void()> write)
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_pending;
        }
        writingPool().start([this, write = std::move(write)] {
            write();
            const std::lock_guard lock(m_mutex);
            if (--m_pending == 0) m_done.notify_all();
        });
    }
    void waitForAll()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    qsizetype m_pending = 0;
};

// The services as one job of a parallel batch sees them: label terms are held back and queued
// after the batch in job order, as a batch placed one job after another queues them.
class HeldQueueServices final : public VaultServices {
public:
    explicit HeldQueueServices(const VaultServices& inner) : m_inner(inner) {}

    Consolidation consolidate(const QString& root) const override { return m_inner.consolidate(root); }
    QString extractText(const QString& path) const override { return m_inner.extractText(path); }
    void writeKeywords(const QStringList& tags, const QString& imagePath) const override
    {
        m_inner.writeKeywords(tags, imagePath);
    }
    void enqueueVisionTerms(const QStringList& terms, AppLanguage language, const QList<qint64>& fileIds) const override
    {
        m_queued.append({terms, language, fileIds});
    }
    void rewriteLabelIndex(const QString& root, const QList<VaultFile>& files, const PlivetLexicon* lexicon) const override
    {
        m_inner.rewriteLabelIndex(root, files, lexicon);
    }

    void queueHeldTerms() const
    {
        for (const Queued& q : std::as_const(m_queued)) m_inner.enqueueVisionTerms(q.terms, q.language, q.fileIds);
    }

private:
    struct Queued {
        QStringList terms;
        AppLanguage language;
        QList<qint64> fileIds;
    };
    const VaultServices& m_inner;
    mutable QList<Queued> m_queued;
};

}  // namespace

QCoro::Task<QList<VaultManager::IngestDiskOutcome>> VaultManager::ingestDiskBatch(QList<IngestJob> jobs, QString root,
                                                                                   IngestMode mode, AppLanguage language,
                                                                                   std::shared_ptr<VaultServices> services)
{
    if (jobs.isEmpty()) co_return QList<IngestDiskOutcome>();
    const auto job = [jobs, root, mode, language, services] {
        // One listing of the stored names for the whole batch instead of a walk per file.
        const bool lookup = Shortcuts::on(Shortcuts::vaultLookup);
        const QSet<QString> stored = lookup ? VaultScanner::storedHashPrefixes(root) : QSet<QString>();
        // Jobs whose digests begin alike share a stored name's digits and a destination: they
        // run one after another in batch order, and only the first may go by the listing made
        // before any of them ran. Jobs of different digits touch nothing in common.
        QList<QList<qsizetype>> groups;
        QHash<QString, qsizetype> groupOf;
        std::vector<bool> first(static_cast<std::size_t>(jobs.size()));
        for (qsizetype i = 0; i < jobs.size(); ++i) {
            const QString prefix = VaultScanner::hashPrefix8(jobs[i].hash);
            const QString key = prefix.size() == 8 ? prefix : QStringLiteral("#") + QString::number(i);
            const bool fresh = !groupOf.contains(key);
            if (fresh) {
                groupOf.insert(key, groups.size());
                groups.append(QList<qsizetype>());
            }
            first[static_cast<std::size_t>(i)] = fresh;
            groups[groupOf.value(key)].append(i);
        }
        std::vector<std::optional<IngestDiskOutcome>> placed(static_cast<std::size_t>(jobs.size()));
        std::vector<std::unique_ptr<HeldQueueServices>> seen(static_cast<std::size_t>(jobs.size()));
        const auto failure = [&](const IngestJob& j, auto&& step) -> std::optional<IngestFailed> {
            try {
                step();
                return std::nullopt;
            } catch (const PlivetError& e) {
                return IngestFailed{VaultPaths::lastPathComponent(j.url), e.localizedDescription(language)};
            } catch (const std::exception& e) {
                return IngestFailed{VaultPaths::lastPathComponent(j.url), QString::fromLocal8Bit(e.what())};
            }
        };
        // A placed copy's note, record, keywords and permissions: written, in this order, by a
        // thread of the writing pool while this thread goes on to the next file. Most of that
        // time is the wait for the note to reach the disk, and waits of many notes at once end in
        // one flush of the disk's cache.
        const bool pooled = Shortcuts::on(Shortcuts::pool);
        WriteQueue writing;
        const auto writeThroughAt = [&](qsizetype i, PlacedCopy copy) {
            const auto write = [&, i, copy = std::move(copy)] {
                std::optional<IngestDiskOutcome> done;
                const auto written = [&] { done = writeThrough(copy, root, *seen[static_cast<std::size_t>(i)]); };
                if (auto failed = failure(jobs[i], written)) done = std::move(*failed);
                placed[static_cast<std::size_t>(i)] = std::move(done);
            };
            if (pooled) writing.start(write);
            else write();
        };
        const auto place = [&](qsizetype i, bool firstOfItsDigits) {
            const IngestJob& j = jobs[i];
            const QSet<QString>* names = lookup && firstOfItsDigits ? &stored : nullptr;
            std::optional<IngestDiskOutcome>& out = placed[static_cast<std::size_t>(i)];
            auto& jobServices = seen[static_cast<std::size_t>(i)];
            jobServices = std::make_unique<HeldQueueServices>(*services);
            std::variant<IngestDiskOutcome, PlacedCopy> copied;
            if (auto failed = failure(j, [&] {
                    copied = copyAndAnalyse(j.url, j.fileId, j.hash, root, mode, language, *jobServices, Clock::system(), names);
                })) {
                out = std::move(*failed);
                return;
            }
            if (auto* done = std::get_if<IngestDiskOutcome>(&copied)) {
                out = std::move(*done);
                return;
            }
            writeThroughAt(i, std::move(std::get<PlacedCopy>(copied)));
        };
        // Pictures take the longest (recognition): started first, the quick files fill the threads
        // while the last pictures finish. Each outcome has its own place, so the order they are
        // worked in changes none of them.
        std::vector<qsizetype> order;
        order.reserve(static_cast<std::size_t>(groups.size()));
        for (const bool pictures : {true, false}) {
            for (qsizetype g = 0; g < groups.size(); ++g) {
                const QString name = VaultPaths::lastPathComponent(jobs.at(groups.at(g).constFirst()).url);
                if (AutoTagger::imageExtensions().contains(VaultPaths::pathExtension(name).toLower()) == pictures)
                    order.push_back(g);
            }
        }
        const auto placeGroup = [&](qsizetype k) {
            const QList<qsizetype>& members = groups.at(order[static_cast<std::size_t>(k)]);
            for (qsizetype n = 0; n < members.size(); ++n) place(members.at(n), n == 0);
        };
        if (pooled) {
            parallelFor(*QThreadPool::globalInstance(), groups.size(), placeGroup);
        } else {
            for (qsizetype i = 0; i < jobs.size(); ++i) place(i, first[static_cast<std::size_t>(i)]);
        }
        writing.waitForAll();
        QList<IngestDiskOutcome> outcomes;
        outcomes.reserve(jobs.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            seen[i]->queueHeldTerms();
            outcomes.append(std::move(*placed[i]));
        }
        return outcomes;
    };
    QFuture<QList<IngestDiskOutcome>> pending = QtConcurrent::run(job);
    QList<IngestDiskOutcome> outcomes = co_await pending;
    co_return outcomes;
}

VaultManager::IngestDiskOutcome VaultManager::ingestToDisk(const QString& source, qint64 fileId, const QString& contentHash,
                                                           const QString& root, IngestMode mode, AppLanguage language,
                                                           const VaultServices& services, const Clock& clock,
                                                           const QSet<QString>* storedPrefixes)
{
    std::variant<IngestDiskOutcome, PlacedCopy> placed =
        copyAndAnalyse(source, fileId, contentHash, root, mode, language, services, clock, storedPrefixes);
    if (auto* done = std::get_if<IngestDiskOutcome>(&placed)) return std::move(*done);
    return writeThrough(std::get<PlacedCopy>(placed), root, services);
}

std::variant<VaultManager::IngestDiskOutcome, VaultManager::PlacedCopy>
VaultManager::copyAndAnalyse(const QString& source, qint64 fileId, const QString& contentHash, const QString& root,
                             IngestMode /*mode: always a copy*/, AppLanguage language, const VaultServices& services,
                             const Clock& clock, const QSet<QString>* storedPrefixes)
{
    const QString sourceName = VaultPaths::lastPathComponent(source);
    const bool held = storedPrefixes ? storedPrefixes->contains(VaultScanner::hashPrefix8(contentHash))
                                     : VaultScanner::findFile(root, contentHash).has_value();
    if (held) return IngestDuplicate{sourceName};

    PlacedCopy out;
    out.source = source;
    out.fileId = fileId;
    out.contentHash = contentHash;
    out.now = clock.now();
    out.destination = VaultPaths::join(root, VaultPaths::vaultRelative(contentHash, sourceName, out.now, clock));
    QFileInfo existing(out.destination);
    // A file stored there and edited since holds another content: this one goes beside it.
    if (existing.exists() && FileStates::editedFiles(root).contains(out.destination)) {
        out.destination = VaultPaths::uniqueURL(existing.absolutePath(), existing.fileName(), clock);
        existing = QFileInfo(out.destination);
    }
    if (existing.exists() || existing.isSymLink()) return IngestDuplicate{sourceName};

    FolderEntries::makeFolder(existing.absolutePath());
    copyItem(source, out.destination);
    out.hosted = VaultScanner::relativePath(root, out.destination);

    const TagWeightSnapshot weights = TagWeightBox::shared().snapshot();
    out.analysis = AutoTagger::analyze(out.destination, language, VisionRequests::system());
    // The rescan after this ingest analyses an untagged file again.
    FreshAnalyses::keep(out.destination, contentHash, language, weights, out.analysis);
    out.tags = AutoTagger::uniqued(out.analysis.tags);
    if (!out.analysis.pendingVisionTerms.isEmpty())
        services.enqueueVisionTerms(out.analysis.pendingVisionTerms, language, {fileId});
    return out;
}

VaultManager::IngestDiskOutcome VaultManager::writeThrough(const PlacedCopy& placed, const QString& root,
                                                           const VaultServices& services)
{
    const QString& destination = placed.destination;
    const QStringList& tags = placed.tags;
    const QString storedName = VaultPaths::lastPathComponent(destination);
    const QString body =
        AutoTagger::markdownBody(VaultPaths::deletingPathExtension(storedName), tags, placed.analysis.extractedText);
    const QString notePath = CompanionNote::writeMarkdown(root, placed.fileId, storedName, placed.hosted, tags, body);

    const QFileInfo stored(destination);
    VaultFile record = VaultFile::located(placed.fileId, destination, placed.hosted, notePath);
    record.tags = tags;
    record.contentHash = placed.contentHash;
    // A package folder has no size of its own; the scan records 0 for one as well.
    record.byteSize = stored.isFile() ? stored.size() : 0;
    record.createdAt = placed.now;
    record.originalPath = placed.source;
    record.tagLanguages = VaultScanner::tagLanguages(tags, placed.analysis.languageCode);

    // Into the stored copy only; the source is never written.
    if (VaultScanner::takesKeywords(destination) && !tags.isEmpty()) services.writeKeywords(tags, destination);
    VaultScanner::prepareOpenableCopy(destination);

    return IngestImported{record, placed.analysis.extractedText, tags, placed.analysis.languageCode};
}
