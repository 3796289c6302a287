#include "store/RepairReading.h"

#include "extract/DocumentExtractor.h"
#include "foundation/Text.h"
#include "tagging/AutoTagger.h"
#include "vault/CompanionNote.h"
#include "vault/VaultScanner.h"

namespace {

// The tag a file is given when nothing better was found: "file".
const QString kPlaceholderTag = QStringLiteral("文件");

// As CompanionNote::markdownSummaryPreservingBody gives it for a note of these bytes.
QString bodyOfNote(const QByteArray& bytes)
{
    const std::optional<QString> text = DocumentExtractor::decodeUtf8(bytes);
    return text ? CompanionNote::bodyOf(*text) : QString();
}

bool isEpubBook(const VaultFile& record)
{
    if (AutoTagger::isEPUB(record.physicalURL)) return true;
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(record.filename);
    if (AutoTagger::epubExtensions().contains(AutoTagger::pathExtension(trimmed))) return true;
    return AutoTagger::isEpubName(VaultScanner::withoutHashPrefix(record.filename)) ||
           AutoTagger::isEpubName(record.filePath);
}

}  // namespace

bool RepairReading::needsTags(const VaultFile& record)
{
    const QStringList& tags = record.tags;
    if (tags.isEmpty()) return true;
    if (tags == QStringList{kPlaceholderTag}) {
        const QString& url = record.physicalURL;
        if (AutoTagger::isPDF(url) || AutoTagger::isOffice(url) || AutoTagger::isIWork(url) || AutoTagger::isEPUB(url))
            return true;
    }
    return tags.size() <= 2 && isEpubBook(record);
}

RepairReading RepairReading::read(const QList<VaultFile>& records, const QString& root, const QSet<QString>& unfruitful,
                                  const QHash<QString, QByteArray>& notes)
{
    return readFor(sanitize | emptyTags | stubBodies, records, root, unfruitful, notes);
}

RepairReading RepairReading::forEmptyTags(const QList<VaultFile>& records, const QString& root)
{
    return readFor(emptyTags, records, root, {}, {});
}

RepairReading RepairReading::forStubBodies(const QList<VaultFile>& records, const QString& root)
{
    return readFor(stubBodies, records, root, {}, {});
}

RepairReading RepairReading::readFor(int passes, const QList<VaultFile>& records, const QString& root,
                                     const QSet<QString>& unfruitful, const QHash<QString, QByteArray>& notes)
{
    RepairReading out;
    const auto bodyOf = [&](const VaultFile& record) -> const QString& {
        auto it = out.m_bodies.find(record.id);
        if (it == out.m_bodies.end()) {
            const auto known = notes.constFind(record.markdownPath);
            it = out.m_bodies.insert(record.id, known != notes.constEnd()
                                                    ? bodyOfNote(*known)
                                                    : CompanionNote::markdownSummaryPreservingBody(root, record.markdownPath));
        }
        return *it;
    };
    const auto analyse = [&](const VaultFile& record) {
        if (out.m_analyses.contains(record.id)) return;
        // One analysis per file and run: what gave nothing a moment ago gives nothing now.
        const bool known = !record.contentHash.isEmpty() && unfruitful.contains(record.contentHash);
        out.m_analyses.insert(record.id, known ? AutoTagger::Analysis{} : AutoTagger::analyze(record.physicalURL));
    };

    for (VaultFile record : records) {
        if (passes & sanitize) {
            const QStringList cleaned = AutoTagger::uniqued(record.tags);
            if (cleaned != record.tags) bodyOf(record);
            record.tags = cleaned;
        }
        if ((passes & emptyTags) && needsTags(record)) {
            bodyOf(record);
            analyse(record);
        }
        if ((passes & stubBodies) && !AutoTagger::isImage(record.physicalURL) &&
            CompanionNote::isPlaceholderBody(bodyOf(record))) {
            out.m_stubBodies.insert(record.id);
            analyse(record);
        }
    }
    return out;
}

const AutoTagger::Analysis* RepairReading::analysis(qint64 id) const
{
    const auto it = m_analyses.constFind(id);
    return it == m_analyses.constEnd() ? nullptr : &*it;
}

std::optional<QString> RepairReading::body(qint64 id) const
{
    const auto it = m_bodies.constFind(id);
    if (it == m_bodies.constEnd()) return std::nullopt;
    return *it;
}
