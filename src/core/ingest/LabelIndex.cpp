#include "ingest/LabelIndex.h"

#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "foundation/MadeStamp.h"
#include "foundation/JsonPrettyWriter.h"
#include "foundation/ParallelFor.h"
#include "foundation/Shortcuts.h"
#include "foundation/Text.h"
#include "foundation/WorkspaceGate.h"
#include "foundation/WrittenBytes.h"
#include "tagging/AutoTagger.h"
#include "tagging/PlivetLexicon.h"
#include "vault/LastMade.h"
#include "vault/VaultPaths.h"
#include "vault/VaultWalk.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace LabelIndex {

namespace {

struct Entry {
    qint64 id = 0;
    qsizetype record = 0;  // in the list of files: its name and path
};

struct Group {
    QString name;
    QList<Entry> items;
    QSet<qint64> ids;  // of the items, unless the records come in rising order of id
    std::optional<PlivetTerm> term;
};

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Built member by member: a brace list would copy the list of files it holds.
Json::Object indexEntry(const Group& group, const QList<VaultFile>& records)
{
    Json::Array files;
    files.reserve(static_cast<std::size_t>(group.items.size()));
    for (const Entry& e : group.items) {
        Json::Object file;
        file.insert(QStringLiteral("id"), e.id);
        file.insert(QStringLiteral("filename"), displayName(records[e.record].filename));
        file.insert(QStringLiteral("path"), records[e.record].filePath);
        files.push_back(std::move(file));
    }
    Json::Object aliases;
    if (group.term)
        for (auto it = group.term->aliases.cbegin(); it != group.term->aliases.cend(); ++it) aliases.insert(it.key(), it.value());
    Json::Object entry;
    entry.insert(QStringLiteral("canonical_id"), group.term ? group.term->canonicalId : QString());
    entry.insert(QStringLiteral("display_tag"), group.name);
    entry.insert(QStringLiteral("multilingual_aliases"), std::move(aliases));
    entry.insert(QStringLiteral("description"), group.term ? group.term->description : QString());
    entry.insert(QStringLiteral("files"), std::move(files));
    return entry;
}

void writeEntry(Json::PrettyWriter& w, const Entry& e, const QList<VaultFile>& records)
{
    w.beginObject();
    w.key(QStringLiteral("filename"));
    w.value(displayName(records[e.record].filename));
    w.key(QStringLiteral("id"));
    w.value(e.id);
    w.key(QStringLiteral("path"));
    w.value(records[e.record].filePath);
    w.endObject();
}

// What a record adds to each tag it carries, the same bytes in every one: made at its first use.
class RecordBytes {
public:
    explicit RecordBytes(qsizetype records) : m_made(Shortcuts::on(Shortcuts::recordBytes) ? std::size_t(records) : 0) {}
    bool shared() const { return !m_made.empty(); }
    template <typename Make>
    const QByteArray& get(qsizetype record, Make make)
    {
        QByteArray& bytes = m_made[std::size_t(record)];
        if (bytes.isNull()) bytes = make();
        return bytes;
    }

private:
    std::vector<QByteArray> m_made;
};

// The index as Json::write would give it with keys sorted, written straight into its bytes:
// building it as a Value first copies every file's entry twice.
QByteArray streamedIndex(const QList<Group>& groups, const QList<VaultFile>& records)
{
    // A file's entry sits inside the index, "tags", its tag and "files".
    constexpr int kEntryDepth = 4;
    RecordBytes entries(records.size());
    // A later group of the same display name takes the earlier one's place, as in an object.
    QHash<QString, qsizetype> lastByName;
    for (qsizetype i = 0; i < groups.size(); ++i) lastByName.insert(groups[i].name, i);
    std::vector<qsizetype> order(lastByName.cbegin(), lastByName.cend());
    std::sort(order.begin(), order.end(),
              [&](qsizetype a, qsizetype b) { return Text::compareCodePoints(groups[a].name, groups[b].name) < 0; });

    Json::PrettyWriter w;
    qsizetype items = 0;
    for (const Group& g : groups) items += g.items.size();
    w.reserve(items * 160 + 4096);
    w.beginObject();
    w.key(QStringLiteral("tags"));
    w.beginObject();
    for (const qsizetype i : order) {
        const Group& group = groups[i];
        w.key(group.name);
        w.beginObject();
        w.key(QStringLiteral("canonical_id"));
        w.value(group.term ? group.term->canonicalId : QString());
        w.key(QStringLiteral("description"));
        w.value(group.term ? group.term->description : QString());
        w.key(QStringLiteral("display_tag"));
        w.value(group.name);
        w.key(QStringLiteral("files"));
        w.beginArray();
        for (const Entry& e : group.items) {
            if (!entries.shared()) {
                writeEntry(w, e, records);
                continue;
            }
            w.encoded(entries.get(e.record, [&] {
                Json::PrettyWriter apart(kEntryDepth);
                writeEntry(apart, e, records);
                return apart.take();
            }));
        }
        w.endArray();
        w.key(QStringLiteral("multilingual_aliases"));
        w.beginObject();
        if (group.term) {
            QStringList languages = group.term->aliases.keys();
            std::sort(languages.begin(), languages.end(),
                      [](const QString& a, const QString& b) { return Text::compareCodePoints(a, b) < 0; });
            for (const QString& language : std::as_const(languages)) {
                w.key(language);
                w.value(group.term->aliases.value(language));
            }
        }
        w.endObject();
        w.endObject();
    }
    w.endObject();
    w.key(QStringLiteral("version"));
    w.value(qint64(2));
    w.endObject();
    return w.take();
}

void appendLine(QByteArray& out, const Entry& e, const QList<VaultFile>& records)
{
    out.append("\n- [").append(displayName(records[e.record].filename).toUtf8()).append("](../")
        .append(records[e.record].filePath.toUtf8()).append(")  (id: ").append(QByteArray::number(e.id)).append(')');
}

// Written as UTF-8 piece by piece: every piece ends before or after an ASCII character, so the
// bytes are those of the page's text converted whole.
QByteArray page(const Group& group, const QList<VaultFile>& records, RecordBytes& lines)
{
    QByteArray out;
    out.reserve(64 + group.items.size() * 96);
    out.append("# ").append(group.name.toUtf8()).append("\n\n").append(QByteArray::number(group.items.size())).append(" files\n");
    for (const Entry& e : group.items) {
        if (!lines.shared()) {
            appendLine(out, e, records);
            continue;
        }
        out.append(lines.get(e.record, [&] {
            QByteArray line;
            appendLine(line, e, records);
            return line;
        }));
    }
    return out;
}

}  // namespace

QString displayName(const QString& filename)
{
    const QString last = VaultPaths::lastPathComponent(filename);
    const qsizetype underscore = last.indexOf(u'_');
    if (underscore != 8) return last;
    for (qsizetype i = 0; i < 8; ++i)
        if (!isHexDigit(last[i])) return last;
    return last.mid(9);
}

QString slug(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        switch (c) {
        case u'/': case u'\\': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|': case u'#':
            out.append(u'_');
            continue;
        case u'\r':
            if (i + 1 < name.size() && name[i + 1] == u'\n') ++i;  // CR LF is one line break
            out.append(u'_');
            continue;
        default:
            break;
        }
        out.append(Text::isNewline(c) ? QChar(u'_') : name[i]);
    }
    out = Text::trimmedWhitespaceAndNewlines(out);
    return out.isEmpty() ? QStringLiteral("tag") : Text::graphemePrefix(out, 80);
}

namespace {

// What a rewrite writes: the index's bytes and each page's name and bytes, in write order.
struct Contents {
    QByteArray index;
    QList<QPair<QString, QByteArray>> pages;
    // Every distinct tag of the records, with the term the lexicon gave it: all the bytes take
    // from the lexicon.
    QStringList tags;
    QList<std::optional<PlivetTerm>> terms;
    // What tells the index's bytes, then each page's. Once they are written only these are kept;
    // the bytes above are then empty (the page names stay).
    QList<AtomicFile::Written> written;
    bool settled = false;
    // Known from the folder's stamp alone: `tags` and `terms` are not known.
    bool stamped = false;
    // The digest of what they were made from, once worked out for a stamp.
    QByteArray inputs;
};

// A tag the index leaves out (blank, rejected) has no term whatever the lexicon holds.
std::optional<PlivetTerm> termOf(const QString& trimmed, const PlivetLexicon* lexicon)
{
    if (!lexicon || trimmed.isEmpty() || AutoTagger::isRejected(trimmed)) return std::nullopt;
    return lexicon->resolve(trimmed);
}

Contents build(const QList<VaultFile>& files, const PlivetLexicon* lexicon)
{
    Contents out;
    QHash<QString, qsizetype> groupByKey;
    QList<Group> groups;  // in order of first appearance, so the writes are deterministic
    // The few distinct tags of many files: each one trimmed, checked and resolved once.
    struct Resolved {
        QString trimmed;  // empty: left out
        std::optional<PlivetTerm> term;
        QString key;
        qsizetype group = -1;  // once known
    };
    QHash<QString, Resolved> seen;
    const bool remember = Shortcuts::on(Shortcuts::tagResolution);
    const auto resolveTag = [&](const QString& tag) {
        Resolved r;
        r.trimmed = Text::trimmedWhitespaceAndNewlines(tag);
        if (r.trimmed.isEmpty() || AutoTagger::isRejected(r.trimmed)) return Resolved{};
        r.term = termOf(r.trimmed, lexicon);
        r.key = r.term ? r.term->canonicalId : Text::lowercased(r.trimmed);
        return r;
    };
    QSet<QString> listed;  // without the resolution shortcut, the distinct tags for `out.tags`
    // The store's records come in rising order of id: a record already in a group is then the
    // group's last one.
    const bool rising = std::adjacent_find(files.cbegin(), files.cend(), [](const VaultFile& a, const VaultFile& b) {
                            return a.id >= b.id;
                        }) == files.cend();
    for (qsizetype record = 0; record < files.size(); ++record) {
        const VaultFile& file = files[record];
        for (const QString& tag : file.tags) {
            Resolved once;
            Resolved* resolved = &once;
            if (remember) {
                auto known = seen.find(tag);
                if (known == seen.end()) {
                    known = seen.insert(tag, resolveTag(tag));
                    out.tags.append(tag);
                    out.terms.append(known->term);
                }
                resolved = &*known;
            } else {
                once = resolveTag(tag);
                if (!listed.contains(tag)) {
                    listed.insert(tag);
                    out.tags.append(tag);
                    out.terms.append(once.term);
                }
            }
            Resolved& r = *resolved;
            if (r.trimmed.isEmpty()) continue;
            if (r.group < 0) {
                auto found = groupByKey.constFind(r.key);
                if (found == groupByKey.constEnd()) {
                    Group fresh;
                    fresh.term = r.term;
                    groups.append(std::move(fresh));
                    found = groupByKey.insert(r.key, groups.size() - 1);
                }
                r.group = *found;
            }
            Group& group = groups[r.group];
            const bool member = rising ? !group.items.isEmpty() && group.items.constLast().id == file.id
                                       : group.ids.contains(file.id);
            if (!member) {
                if (!rising) group.ids.insert(file.id);
                group.items.append({file.id, record});
            }
            group.name = r.trimmed;
            if (!group.term && r.term) group.term = r.term;
        }
    }

    if (Shortcuts::on(Shortcuts::streamedIndex)) {
        out.index = streamedIndex(groups, files);
    } else {
        Json::Object tags;
        for (const Group& group : std::as_const(groups)) tags.insert(group.name, indexEntry(group, files));
        Json::Object index;
        index.insert(QStringLiteral("version"), 2);
        index.insert(QStringLiteral("tags"), std::move(tags));
        out.index = Json::write(index, Json::Format::Pretty, Json::Keys::Sorted);
    }
    out.pages.reserve(groups.size());
    RecordBytes lines(files.size());
    for (const Group& group : std::as_const(groups))
        out.pages.append({slug(group.name) + QStringLiteral(".md"), page(group, files, lines)});
    out.written.resize(out.pages.size() + 1);
    forEachIndependent(out.written.size(), [&](qsizetype i) {
        out.written[i] = AtomicFile::writtenOf(i == 0 ? out.index : out.pages.at(i - 1).second);
    });
    return out;
}

// Contents without their bytes, once these are written.
Contents withoutBytes(const Contents& made)
{
    Contents out;
    out.pages.reserve(made.pages.size());
    for (const auto& [name, bytes] : made.pages) out.pages.append({name, {}});
    out.tags = made.tags;
    out.terms = made.terms;
    out.written = made.written;
    out.settled = true;
    out.inputs = made.inputs;
    return out;
}

// What the index and pages read of a record: its id, names and tags.
bool sameIndexedRecord(const VaultFile& a, const VaultFile& b)
{
    return a.id == b.id && a.filename == b.filename && a.filePath == b.filePath && a.tags == b.tags;
}

LastMade<Contents>& lastContents()
{
    static LastMade<Contents> last(sameIndexedRecord);
    return last;
}

// What the index and pages are made from: what sameIndexedRecord compares, and what the lexicon
// answers for each distinct tag.
QByteArray inputsOf(const QList<VaultFile>& files, const PlivetLexicon* lexicon)
{
    // Another output version for the same records and terms: change the version here.
    MadeStamp::Inputs in("label index 2");
    in.add(qint64(files.size()));
    QHash<QString, std::optional<PlivetTerm>> terms;
    QStringList distinct;
    for (const VaultFile& f : files) {
        in.add(f.id);
        in.add(f.filename);
        in.add(f.filePath);
        in.add(qint64(f.tags.size()));
        for (const QString& t : f.tags) {
            in.add(t);
            if (!terms.contains(t)) {
                terms.insert(t, termOf(Text::trimmedWhitespaceAndNewlines(t), lexicon));
                distinct.append(t);
            }
        }
    }
    for (const QString& t : std::as_const(distinct)) {
        const std::optional<PlivetTerm>& term = terms[t];
        in.add(qint64(term.has_value()));
        if (!term) continue;
        in.add(term->canonicalId);
        in.add(term->displayTag);
        in.add(term->description);
        in.add(qint64(term->aliases.size()));
        for (auto it = term->aliases.cbegin(); it != term->aliases.cend(); ++it) {
            in.add(it.key());
            in.add(it.value());
        }
    }
    return in.digest();
}

QString indexPath(const QString& folder) { return folder + QStringLiteral("/index.json"); }

// The page names and what tells each file's bytes, as the stamp keeps them.
QByteArray stampOf(const Contents& made)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << qint32(made.pages.size());
    for (const auto& [name, bytes] : made.pages) stream << name;
    for (const AtomicFile::Written& w : made.written) stream << w.size << w.digest;
    return out;
}

std::optional<Contents> stampedContents(const QString& folder, const QByteArray& inputs)
{
    const std::optional<QByteArray> made = MadeStamp::made(indexPath(folder), inputs);
    if (!made) return std::nullopt;
    QDataStream stream(*made);
    qint32 pages = -1;
    stream >> pages;
    if (pages < 0) return std::nullopt;
    Contents out;
    for (qint32 i = 0; i < pages && stream.status() == QDataStream::Ok; ++i) {
        QString name;
        stream >> name;
        out.pages.append({name, {}});
    }
    for (qint32 i = 0; i <= pages && stream.status() == QDataStream::Ok; ++i) {
        AtomicFile::Written w;
        stream >> w.size >> w.digest;
        out.written.append(w);
    }
    if (stream.status() != QDataStream::Ok || !stream.atEnd()) return std::nullopt;
    out.settled = true;
    out.stamped = true;
    return out;
}

// `folder`: where the index lies, for its stamp; none for contents made without a folder.
std::shared_ptr<const Contents> contentsFor(const QList<VaultFile>& files, const PlivetLexicon* lexicon,
                                            const QString& folder = {})
{
    // A lexicon of another revision (grown, or read back from its file) usually answers the
    // records' few tags as before.
    const auto holds = [&](const Contents& made) {
        if (made.stamped) return false;
        for (qsizetype i = 0; i < made.tags.size(); ++i)
            if (termOf(Text::trimmedWhitespaceAndNewlines(made.tags[i]), lexicon) != made.terms[i]) return false;
        return true;
    };
    const auto make = [&] {
        // Stamped as made from these records and terms: the stamp stands for the bytes, which
        // are checked against the files before any write is left out.
        if (folder.isEmpty() || !Shortcuts::on(Shortcuts::unchangedWrites)) return build(files, lexicon);
        const QByteArray inputs = inputsOf(files, lexicon);
        std::optional<Contents> made = stampedContents(folder, inputs);
        if (!made) made = build(files, lexicon);
        made->inputs = inputs;
        return std::move(*made);
    };
    return lastContents().get(files, lexicon ? lexicon->revision() : 0, make, holds);
}

// For the next process that finds these records and terms: what it would make is there.
void stamp(const QString& folder, const QList<VaultFile>& files, const PlivetLexicon* lexicon, const Contents& made)
{
    MadeStamp::keep(indexPath(folder), made.inputs.isEmpty() ? inputsOf(files, lexicon) : made.inputs, stampOf(made));
}

// The path of the index (0) or of a page (1 on) in `folder`.
QString pathIn(const QString& folder, const Contents& contents, qsizetype i)
{
    return i == 0 ? indexPath(folder) : folder + u'/' + contents.pages.at(i - 1).first;
}

// Whether every file of the folder still holds the bytes it was written with. Of pages sharing a
// name the last one written is the one to find.
bool stillHeld(const QString& folder, const Contents& contents)
{
    const qsizetype count = contents.pages.size() + 1;
    std::vector<char> last(std::size_t(count), 1);
    QSet<QString> later;
    for (qsizetype i = count - 1; i > 0; --i) {
        const QString& name = contents.pages.at(i - 1).first;
        if (later.contains(name)) last[std::size_t(i)] = 0;
        later.insert(name);
    }
    std::atomic<bool> held{true};
    forEachIndependent(count, [&](qsizetype i) {
        if (held && last[std::size_t(i)] && !AtomicFile::stillHolds(pathIn(folder, contents, i), contents.written.at(i)))
            held = false;
    });
    return held;
}

}  // namespace

void prepare(const QList<VaultFile>& files, const PlivetLexicon* lexicon, const QString& root)
{
    const QString folder = root.isEmpty() ? QString() : root + QStringLiteral("/label");
    const std::shared_ptr<const Contents> contents = contentsFor(files, lexicon, folder);
    // Tens of megabytes over a large workspace, not held while the folder holds them already.
    if (!root.isEmpty() && !contents->settled && stillHeld(folder, *contents)) {
        stamp(folder, files, lexicon, *contents);
        lastContents().replace(contents, std::make_shared<const Contents>(withoutBytes(*contents)));
    }
}

void rewrite(const QString& root, const QList<VaultFile>& files, const PlivetLexicon* lexicon)
{
    if (!WorkspaceGate::shared().mayWrite(root)) return;
    const QString folder = root + QStringLiteral("/label");
    QDir().mkpath(folder);
    // The rewrite deletes pages: never in a folder elsewhere that "label" links to.
    const QString resolvedRoot = VaultWalk::resolved(root);
    if (!VaultWalk::isInside(VaultWalk::resolved(folder), resolvedRoot)) return;

    std::shared_ptr<const Contents> contents = contentsFor(files, lexicon, folder);
    // Written before: left alone while every file still holds its bytes, else all made again.
    if (contents->settled && !stillHeld(folder, *contents)) {
        Contents made = build(files, lexicon);
        made.inputs = contents->inputs;
        contents = std::make_shared<const Contents>(std::move(made));
    }
    const qsizetype count = contents->pages.size() + 1;
    const auto pathOf = [&](qsizetype i) { return pathIn(folder, *contents, i); };
    QSet<QString> keep{QStringLiteral("index.json")};
    for (const auto& [name, bytes] : contents->pages) keep.insert(name);
    if (!contents->settled) {
        // The index and the pages are files of their own, written in no particular order: side
        // by side, each write's wait for the disk overlaps the others'. Two groups of one slug
        // write the same page, the later one last, so then they are written one after another.
        const auto write = [&](qsizetype i) {
            AtomicFile::writeIfChanged(pathOf(i), i == 0 ? contents->index : contents->pages.at(i - 1).second, nullptr, false);
        };
        if (keep.size() == count) {
            forEachIndependent(count, write);
        } else {
            for (qsizetype i = 0; i < count; ++i) write(i);
        }
        stamp(folder, files, lexicon, *contents);
        // Tens of megabytes over a large workspace; what tells them is enough from now on.
        lastContents().replace(contents, std::make_shared<const Contents>(withoutBytes(*contents)));
    }

    const QStringList present =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : present) {
        if (keep.contains(name) || VaultPaths::pathExtension(name) != QLatin1String("md")) continue;
        // Files and links only: a folder so named is not a page.
        QFile::remove(folder + u'/' + name);
    }
}

}  // namespace LabelIndex
