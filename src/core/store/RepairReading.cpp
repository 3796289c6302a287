#include "store/RepairReading.h"

#include "extract/DocumentExtractor.h"
#include "foundation/ParallelFor.h"
#include "foundation/Shortcuts.h"
#include "foundation/Text.h"
#include "platform/ContentType.h"
#include "tagging/AutoTagger.h"
#include "vault/CompanionNote.h"
#include "vault/FileStates.h"
#include "vault/FreshAnalyses.h"
#include "vault/ScanMemo.h"
#include "vault/VaultScanner.h"

#include <QThreadPool>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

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
    // The names first: telling a book by its bytes reads the file.
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(record.filename);
    if (AutoTagger::epubExtensions().contains(AutoTagger::pathExtension(trimmed))) return true;
    return AutoTagger::isEpubName(VaultScanner::withoutHashPrefix(record.filename)) ||
           AutoTagger::isEpubName(record.filePath) || AutoTagger::isEPUB(record.physicalURL);
}

}  // namespace

bool RepairReading::needsTags(const VaultFile& record) { return needsTags(record, record.tags); }

bool RepairReading::needsTags(const VaultFile& record, const QStringList& tags)
{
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
    // What each record shows on its own, read for all of them at once on the pool: the passes'
    // tests only read, and decide nothing about other records.
    struct Look {
        QStringList tags;  // as the first pass leaves them
        bool needsTags = false;
        std::optional<QString> body;
        bool placeholder = false;   // of `body`
        std::optional<bool> image;  // asked only of a placeholder body
        bool bodyKept = false;      // `body` is the one kept for the id
    };
    const auto readBody = [&](const VaultFile& record) {
        const auto known = notes.constFind(record.markdownPath);
        return known != notes.constEnd() ? bodyOfNote(*known) : CompanionNote::markdownSummaryPreservingBody(root, record.markdownPath);
    };
    std::vector<Look> looks(static_cast<std::size_t>(records.size()));
    // The tests below sniff no file but the record's own; what they found is kept for the next reading.
    const bool rememberTypes = Shortcuts::on(Shortcuts::typeMemo);
    const std::shared_ptr<const ScanMemo::TypeReadings> typesBefore = rememberTypes ? ScanMemo::lastTypes(root) : nullptr;
    std::vector<std::optional<ScanMemo::TypeReadings::mapped_type>> types(rememberTypes ? looks.size() : 0);
    // What is known beside the catalog of each file's bytes, from this process or an earlier one.
    const std::shared_ptr<const FileStates::Table> states = FileStates::current(root);
    const auto stateOf = [&](const VaultFile& record) {
        return FileStates::of(*states, record.filePath, record.id, record.physicalURL);
    };
    // One analysis per file and run: what gave nothing a moment ago gives nothing now.
    const auto gaveNothing = [&](const VaultFile& record) {
        return !record.contentHash.isEmpty() && unfruitful.contains(record.contentHash);
    };
    // A placeholder body is filled from the text an analysis finds: bytes this program found no
    // text in before, the same still, would fill nothing.
    const auto knownTextless = [&](const VaultFile& record) {
        return !record.contentHash.isEmpty() && FileStates::textless(stateOf(record), record.contentHash);
    };
    // The first record found to be analysed is analysed at once, beside the rest of this
    // reading: an analysis may start the word tagger's programs, which load their dictionaries
    // for a while, once per program run. The others wait for it, so that one set of programs
    // serves them all.
    std::future<AutoTagger::Analysis> early;
    std::atomic<qsizetype> earlyIndex{-1};
    const auto startEarly = [&](qsizetype i, bool forTags) {
        const VaultFile& record = records.at(i);
        if (gaveNothing(record) || (!forTags && knownTextless(record))) return;
        qsizetype none = -1;
        if (!earlyIndex.compare_exchange_strong(none, i)) return;
        early = std::async(std::launch::async, [path = record.physicalURL] { return FreshAnalyses::of(path); });
    };
    const auto look = [&](qsizetype i) {
        const VaultFile& record = records.at(i);
        // The file is looked at only when a test comes to sniff it.
        std::optional<ContentType::CacheScope> scope;
        std::optional<ScanMemo::FileIdentity> identity;
        qint64 readAt = 0;
        bool told = false;
        const ContentType::CacheScope::Earlier earlier = [&](const QString& path) -> std::optional<std::optional<ContentType>> {
            if (path != record.physicalURL || identity) return std::nullopt;
            readAt = ScanMemo::nowNs();
            identity = ScanMemo::identityOf(path);
            if (const auto* known = ScanMemo::reusable(typesBefore.get(), path, identity)) {
                types[static_cast<std::size_t>(i)] = *known;
                told = true;
                return known->value;
            }
            // A new process: the type found at this identity before, kept beside the catalog.
            const std::optional<FileStates::State> state = stateOf(record);
            std::optional<ContentType> stored = FileStates::typeOf(state, identity);
            if (!stored) return std::nullopt;
            types[static_cast<std::size_t>(i)] = ScanMemo::TypeReadings::mapped_type{*identity, state->readAtNs, stored};
            told = true;
            return std::optional<ContentType>(std::move(stored));
        };
        std::optional<ContentType::CacheScope::AskingFirst> asking;
        if (rememberTypes) {
            scope.emplace();
            asking.emplace(earlier);
        }
        Look& l = looks[static_cast<std::size_t>(i)];
        l.tags = (passes & sanitize) ? AutoTagger::uniqued(record.tags) : record.tags;
        l.needsTags = (passes & emptyTags) && needsTags(record, l.tags);
        if (l.tags != record.tags || l.needsTags || (passes & stubBodies)) l.body = readBody(record);
        // The body first: most notes have one, and telling an image by its bytes reads the file.
        l.placeholder = l.body && CompanionNote::isPlaceholderBody(*l.body);
        if ((passes & stubBodies) && l.placeholder) l.image = AutoTagger::isImage(record.physicalURL);
        if (l.needsTags || (l.image && !*l.image)) startEarly(i, l.needsTags);
        if (identity && !told) {
            if (std::optional<std::optional<ContentType>> found = ContentType::CacheScope::held(record.physicalURL))
                types[static_cast<std::size_t>(i)] = ScanMemo::TypeReadings::mapped_type{*identity, readAt, std::move(*found)};
        }
    };
    forEachIndependent(records.size(), look);
    if (rememberTypes) {
        auto kept = std::make_shared<ScanMemo::TypeReadings>();
        kept->reserve(typesBefore ? typesBefore->size() : 0);
        for (qsizetype i = 0; i < records.size(); ++i)
            if (auto& found = types[static_cast<std::size_t>(i)]) kept->insert(records.at(i).physicalURL, std::move(*found));
        ScanMemo::keepTypes(root, std::move(kept));
    }

    // Then in order of the records: the first body read for an id is the one kept, and the
    // analyses run one after another.
    RepairReading out;
    const auto bodyOf = [&](const VaultFile& record, Look& l) -> const QString& {
        auto it = out.m_bodies.find(record.id);
        if (it == out.m_bodies.end()) {
            l.bodyKept = l.body.has_value();
            it = out.m_bodies.insert(record.id, l.body ? std::move(*l.body) : readBody(record));
        }
        return *it;
    };
    const qsizetype earlyAt = earlyIndex.load();
    // The analyses the pass below asks for (the first record of each id that needs tags or has a
    // placeholder body without being an image), made side by side once the early one has
    // started the programs they share: one after another, a hundred files that give nothing
    // held up every start.
    std::vector<qsizetype> toAnalyse;
    // The ids a record of which needs tags: their analyses serve the tags too.
    QSet<qint64> tagsWanted;
    for (qsizetype i = 0; i < records.size(); ++i)
        if (looks[static_cast<std::size_t>(i)].needsTags) tagsWanted.insert(records.at(i).id);
    const auto needless = [&](const VaultFile& record) {
        return gaveNothing(record) || (!tagsWanted.contains(record.id) && knownTextless(record));
    };
    {
        QSet<qint64> ids;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const VaultFile& record = records.at(i);
            const Look& l = looks[static_cast<std::size_t>(i)];
            if (!(l.needsTags || (l.image && !*l.image)) || ids.contains(record.id)) continue;
            ids.insert(record.id);
            if (i != earlyAt && !needless(record)) toAnalyse.push_back(i);
        }
    }
    if (early.valid() && !toAnalyse.empty()) early.wait();
    std::vector<std::optional<AutoTagger::Analysis>> analysed(looks.size());
    forEachIndependent(qsizetype(toAnalyse.size()), [&](qsizetype k) {
        const qsizetype i = toAnalyse[std::size_t(k)];
        analysed[std::size_t(i)] = FreshAnalyses::of(records.at(i).physicalURL);
    });
    const auto analyse = [&](const VaultFile& record, qsizetype i) {
        if (out.m_analyses.contains(record.id)) return;
        if (needless(record)) {
            out.m_analyses.insert(record.id, AutoTagger::Analysis{});
            return;
        }
        AutoTagger::Analysis made;
        if (i == earlyAt && early.valid()) {
            made = early.get();
        } else if (std::optional<AutoTagger::Analysis>& ready = analysed[std::size_t(i)]) {
            made = std::move(*ready);
        } else {
            if (early.valid()) early.wait();
            made = FreshAnalyses::of(record.physicalURL);
        }
        // Bytes no text was found in are not analysed again for their note's body while they stay
        // the same; but a picture or a PDF, whose recognition may find words once it reads more
        // scripts, is.
        if (made.extractedText.isEmpty() && made.pendingVisionTerms.isEmpty() && !record.contentHash.isEmpty() &&
            !AutoTagger::isImage(record.physicalURL) && !AutoTagger::isPDF(record.physicalURL))
            FileStates::noteTextless(root, record.filePath, record.id, record.contentHash);
        out.m_analyses.insert(record.id, std::move(made));
    };
    const bool keepVerdicts = (passes & sanitize) && Shortcuts::on(Shortcuts::repairVerdicts);
    // The ids whose body a pass may ask for; the others' bodies are let go once read.
    QSet<qint64> asked;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const VaultFile& record = records.at(i);
        Look& l = looks[static_cast<std::size_t>(i)];
        const bool clean = l.tags == record.tags;
        if (!clean) {
            bodyOf(record, l);
            asked.insert(record.id);
        }
        if (l.needsTags) {
            bodyOf(record, l);
            analyse(record, i);
            asked.insert(record.id);
        }
        // needsTags asks of these fields alone.
        if (keepVerdicts && clean)
            out.m_verdicts.insert(record.id, {record.tags, record.physicalURL, record.filename, record.filePath, l.needsTags});
        const auto placeholder = [&] {
            const QString& body = bodyOf(record, l);
            return l.bodyKept ? l.placeholder : CompanionNote::isPlaceholderBody(body);
        };
        if ((passes & stubBodies) && placeholder() && !(l.image ? *l.image : AutoTagger::isImage(record.physicalURL))) {
            out.m_stubBodies.insert(record.id);
            analyse(record, i);
            asked.insert(record.id);
        }
    }
    for (auto it = out.m_bodies.begin(); it != out.m_bodies.end();) {
        if (asked.contains(it.key())) ++it;
        else it = out.m_bodies.erase(it);
    }
    return out;
}

std::optional<bool> RepairReading::knownNeedsTags(const VaultFile& record) const
{
    const auto it = m_verdicts.constFind(record.id);
    if (it == m_verdicts.constEnd() || it->tags != record.tags || it->physicalURL != record.physicalURL ||
        it->filename != record.filename || it->filePath != record.filePath)
        return std::nullopt;
    return it->needsTags;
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
