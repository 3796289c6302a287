#pragma once

// A workspace for the crash tests, the child that works on it (tests/crash/CrashChild.cpp),
// and the checks that must hold whenever the child has run to its end, however often it was
// killed before: the catalog parses, every original is there byte for byte, every record has
// exactly one note and it is bound to the record's own id and file, no id ever names other
// content, the manual and folder tags are kept, and no partial item is left.
#include "Fixtures.h"
#include "foundation/AtomicFile.h"
#include "foundation/Sha256.h"
#include "vault/CompanionNote.h"
#include "vault/VaultCatalog.h"
#include "vault/VaultScanner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QThread>

#include <csignal>

class CrashWorkload {
public:
    // `home` is the child's HOME (its trash); the workspace, dropped files and zip lie below it.
    CrashWorkload(QString home, QString child) : m_home(std::move(home)), m_child(std::move(child)) {}

    QString root() const { return m_home + QStringLiteral("/ws"); }

    // `kept` stored files with manual tags, `loose` originals in a folder "Trips" of the
    // workspace, `dropped` files to ingest and `zipped` members of an archive to import.
    void prepare(int kept, int loose, int dropped, int zipped)
    {
        QList<CatalogFile> records;
        for (int i = 0; i < kept; ++i) {
            const QByteArray bytes = content("kept", i);
            const QString rel = QStringLiteral("vault/2024/05/") + Sha256::hex(bytes).left(8) + QStringLiteral("_kept%1.txt").arg(i);
            Fixtures::writeFile(root() + u'/' + rel, bytes);
            const QStringList tags{QStringLiteral("kept"), QStringLiteral("manual%1").arg(i)};
            CatalogFile r;
            r.id = i + 1;
            r.filename = rel.section(u'/', -1);
            r.filePath = rel;
            r.path = rel;
            r.tags = tags;
            r.fileHash = Sha256::hex(bytes);
            r.byteSize = bytes.size();
            r.markdownPath = CompanionNote::writeMarkdown(root(), r.id, r.filename, rel, tags, {});
            records.append(r);
            m_manual.insert(Sha256::hex(bytes), tags);
            m_originals.insert(Sha256::hex(bytes));
        }
        VaultCatalog catalog;
        catalog.files = records;
        catalog.nextFileId = kept + 1;
        VaultScanner::writeCatalog(catalog, root());
        for (int i = 0; i < loose; ++i) {
            const QByteArray bytes = content("trip", i);
            Fixtures::writeFile(root() + QStringLiteral("/Trips/day%1.txt").arg(i), bytes);
            m_trips.insert(Sha256::hex(bytes));
            m_originals.insert(Sha256::hex(bytes));
        }
        for (int i = 0; i < dropped; ++i) {
            const QByteArray bytes = content("drop", i);
            Fixtures::writeFile(drop() + QStringLiteral("/note%1.txt").arg(i), bytes);
            m_dropped.insert(drop() + QStringLiteral("/note%1.txt").arg(i), bytes);
            m_originals.insert(Sha256::hex(bytes));
        }
        QList<Fixtures::ZipEntry> entries;
        for (int i = 0; i < zipped; ++i) {
            const QByteArray bytes = content("zip", i);
            entries.append({QStringLiteral("letters/letter%1.txt").arg(i), bytes});
            m_originals.insert(Sha256::hex(bytes));
        }
        Fixtures::makeZip(zip(), entries);
    }

    // Runs the child; with `killAfterMs` >= 0 it is killed (SIGKILL) that long after its start
    // unless it ended first. True when it ran to its end.
    bool run(int killAfterMs = -1) const
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(m_child, {root(), drop(), zip()});
        if (!child.waitForStarted(30000)) return false;
        if (killAfterMs >= 0 && !child.waitForFinished(killAfterMs)) {
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            child.waitForFinished(30000);
            return false;
        }
        if (!child.waitForFinished(600000)) return false;
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }

    // Every fault found, one per line; empty when all holds.
    QStringList faults()
    {
        QStringList out;
        const std::optional<QByteArray> bytes = AtomicFile::read(VaultScanner::catalogPath(root()));
        const std::optional<VaultCatalog> catalog = bytes ? VaultCatalog::fromJson(*bytes) : std::nullopt;
        if (!catalog) return {QStringLiteral("the catalog does not parse")};

        QHash<qint64, QList<CompanionNote::FrontMatter>> notesById;
        for (const QString& folder : {QStringLiteral("/workplace"), QStringLiteral("/.plivet/markdowns")}) {
            QDirIterator it(root() + folder, {QStringLiteral("*.md")}, QDir::Files);
            while (it.hasNext()) {
                const QString text = QString::fromUtf8(AtomicFile::read(it.next()).value_or(QByteArray()));
                const CompanionNote::FrontMatter front = CompanionNote::readFrontMatter(text);
                if (front.sourceFileId) notesById[*front.sourceFileId].append(front);
            }
        }
        QSet<qint64> ids;
        QSet<QString> stored;
        for (const CatalogFile& r : catalog->files) {
            if (ids.contains(r.id)) out.append(QStringLiteral("id %1 is recorded twice").arg(r.id));
            ids.insert(r.id);
            const QString rel = r.filePath.value_or(QString());
            const std::optional<QString> hash = VaultScanner::sha256File(root() + u'/' + rel);
            if (!hash) {
                out.append(QStringLiteral("record %1 names a missing file %2").arg(r.id).arg(rel));
                continue;
            }
            stored.insert(*hash);
            const auto seen = m_contentOfId.constFind(r.id);
            if (seen != m_contentOfId.constEnd() && *seen != *hash)
                out.append(QStringLiteral("id %1 was given to other content (%2)").arg(r.id).arg(rel));
            m_contentOfId.insert(r.id, *hash);
            const QList<CompanionNote::FrontMatter> notes = notesById.value(r.id);
            if (notes.size() != 1) out.append(QStringLiteral("record %1 (%2) has %3 notes").arg(r.id).arg(rel).arg(notes.size()));
            for (const CompanionNote::FrontMatter& n : notes) {
                if (n.hostedPath != rel) out.append(QStringLiteral("a note of id %1 is bound to %2, not %3").arg(r.id).arg(n.hostedPath.value_or(QString()), rel));
            }
            const QStringList tags = r.tags.value_or(QStringList());
            if (const auto manual = m_manual.constFind(*hash); manual != m_manual.constEnd()) {
                for (const QString& t : *manual)
                    if (!tags.contains(t)) out.append(QStringLiteral("record %1 lost its tag %2").arg(r.id).arg(t));
            }
            if (m_trips.contains(*hash) && !tags.contains(QStringLiteral("Trips")))
                out.append(QStringLiteral("record %1 (%2) lost its folder tag").arg(r.id).arg(rel));
        }
        for (const QString& h : std::as_const(m_originals))
            if (!stored.contains(h)) out.append(QStringLiteral("no record holds the content %1").arg(h.left(12)));
        for (auto it = m_dropped.constBegin(); it != m_dropped.constEnd(); ++it)
            if (AtomicFile::read(it.key()) != it.value()) out.append(QStringLiteral("the dropped %1 changed").arg(it.key()));
        // What a killed run left half written is gone once a later one has run to its end.
        QDirIterator partials(root() + QStringLiteral("/vault"), {QStringLiteral(".*.part")},
                              QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (partials.hasNext()) out.append(QStringLiteral("a partial item is left: %1").arg(partials.next()));
        return out;
    }

private:
    QString drop() const { return m_home + QStringLiteral("/drop"); }
    QString zip() const { return m_home + QStringLiteral("/letters.zip"); }
    static QByteArray content(const char* kind, int i)
    {
        return QByteArray("A ") + kind + " note, number " + QByteArray::number(i) +
               ". The harbour ferry leaves at eight; the harbour office sells tickets.\n";
    }

    QString m_home;
    QString m_child;
    QHash<QString, QStringList> m_manual;  // content hash -> manual tags
    QSet<QString> m_trips;                 // content hashes of the loose originals
    QSet<QString> m_originals;
    QHash<QString, QByteArray> m_dropped;
    QHash<qint64, QString> m_contentOfId;  // every id ever seen -> its content hash
};
