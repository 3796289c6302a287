// Placing one accepted file in the vault: copy, analysis, note, record, keywords, permissions.
// Runs off the main thread and touches no state of the store.
#include "store/VaultManager.h"

#include "extract/AutoTaggerAnalysis.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "ingest/FileCopy.h"
#include "ingest/FolderEntries.h"
#include "platform/VisionRequests.h"
#include "tagging/AutoTagger.h"
#include "vault/CompanionNote.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QCoro/QCoroFuture>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>
#include <exception>

#include <sys/stat.h>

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

}  // namespace

QCoro::Task<QList<VaultManager::IngestDiskOutcome>> VaultManager::ingestDiskBatch(QList<IngestJob> jobs, QString root,
                                                                                   IngestMode mode, AppLanguage language,
                                                                                   std::shared_ptr<VaultServices> services)
{
    if (jobs.isEmpty()) co_return QList<IngestDiskOutcome>();
    const auto job = [jobs, root, mode, language, services] {
        QList<IngestDiskOutcome> outcomes;
        outcomes.reserve(jobs.size());
        for (const IngestJob& j : jobs) {
            try {
                outcomes.append(ingestToDisk(j.url, j.fileId, j.hash, root, mode, language, *services));
            } catch (const PlivetError& e) {
                outcomes.append(IngestFailed{VaultPaths::lastPathComponent(j.url), e.localizedDescription(language)});
            } catch (const std::exception& e) {
                outcomes.append(IngestFailed{VaultPaths::lastPathComponent(j.url), QString::fromLocal8Bit(e.what())});
            }
        }
        return outcomes;
    };
    QFuture<QList<IngestDiskOutcome>> pending = QtConcurrent::run(job);
    QList<IngestDiskOutcome> outcomes = co_await pending;
    co_return outcomes;
}

VaultManager::IngestDiskOutcome VaultManager::ingestToDisk(const QString& source, qint64 fileId, const QString& contentHash,
                                                           const QString& root, IngestMode /*mode: always a copy*/,
                                                           AppLanguage language, const VaultServices& services,
                                                           const Clock& clock)
{
    const QString sourceName = VaultPaths::lastPathComponent(source);
    if (VaultScanner::findFile(root, contentHash)) return IngestDuplicate{sourceName};

    const QDateTime now = clock.now();
    const QString destination = VaultPaths::join(root, VaultPaths::vaultRelative(contentHash, sourceName, now, clock));
    const QFileInfo existing(destination);
    if (existing.exists() || existing.isSymLink()) return IngestDuplicate{sourceName};

    FolderEntries::makeFolder(existing.absolutePath());
    copyItem(source, destination);
    const QString hosted = VaultScanner::relativePath(root, destination);

    const AutoTagger::Analysis analysis = AutoTagger::analyze(destination, language, VisionRequests::system());
    const QStringList tags = AutoTagger::uniqued(analysis.tags);
    if (!analysis.pendingVisionTerms.isEmpty()) services.enqueueVisionTerms(analysis.pendingVisionTerms, language, {fileId});

    const QString storedName = VaultPaths::lastPathComponent(destination);
    const QString body = AutoTagger::markdownBody(VaultPaths::deletingPathExtension(storedName), tags, analysis.extractedText);
    const QString notePath = CompanionNote::writeMarkdown(root, fileId, storedName, hosted, tags, body);

    const QFileInfo stored(destination);
    VaultFile record = VaultFile::located(fileId, destination, hosted, notePath);
    record.tags = tags;
    record.contentHash = contentHash;
    // A package folder has no size of its own; the scan records 0 for one as well.
    record.byteSize = stored.isFile() ? stored.size() : 0;
    record.createdAt = now;
    record.originalPath = source;
    record.tagLanguages = VaultScanner::tagLanguages(tags, analysis.languageCode);

    // Into the stored copy only; the source is never written.
    if (VaultScanner::takesKeywords(destination) && !tags.isEmpty()) services.writeKeywords(tags, destination);
    VaultScanner::prepareOpenableCopy(destination);

    return IngestImported{record, analysis.extractedText, tags, analysis.languageCode};
}
