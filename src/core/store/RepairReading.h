#pragma once

#include "extract/AutoTaggerAnalysis.h"
#include "vault/VaultFile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What the passes that follow a scan or an import read from disk, gathered in one go so that it
// happens off the main thread: the analyses of the records the passes look at again and the
// present bodies of their notes. The passes themselves (VaultManagerRepair.cpp) then only decide
// and write. Any thread.
class RepairReading {
public:
    // For all three passes, the records' tags taken as the first pass leaves them. A content hash
    // in `unfruitful` was analysed in this run already and gave neither tags nor text: it counts
    // as that empty analysis and is not analysed again.
    // `notes` holds bytes of notes (by path below the root) known to stand so on disk; they are
    // not read again.
    static RepairReading read(const QList<VaultFile>& records, const QString& root,
                              const QSet<QString>& unfruitful = {}, const QHash<QString, QByteArray>& notes = {});
    // For the second pass alone, and for the third alone.
    static RepairReading forEmptyTags(const QList<VaultFile>& records, const QString& root);
    static RepairReading forStubBodies(const QList<VaultFile>& records, const QString& root);

    // Whether the second pass analyses the record again: no tags; only the placeholder "文件" on
    // a PDF, Office, iWork or EPUB document; an EPUB book with at most two tags.
    static bool needsTags(const VaultFile& record);
    // For a record read here whose tags, file and name are as they were read, and whose tags the
    // first pass found clean then: whether the second pass analyses it again. None otherwise.
    std::optional<bool> knownNeedsTags(const VaultFile& record) const;

    // The analysis read for the record; none when it was not one to analyse.
    const AutoTagger::Analysis* analysis(qint64 id) const;
    // The note's body as read (summary section included; "" when the note cannot be read); none
    // when it was not read.
    std::optional<QString> body(qint64 id) const;
    // Whether the record is not an image and its note's body was a placeholder.
    bool hasStubBody(qint64 id) const { return m_stubBodies.contains(id); }

private:
    enum Pass { sanitize = 1, emptyTags = 2, stubBodies = 4 };
    static bool needsTags(const VaultFile& record, const QStringList& tags);
    static RepairReading readFor(int passes, const QList<VaultFile>& records, const QString& root,
                                 const QSet<QString>& unfruitful, const QHash<QString, QByteArray>& notes);

    QHash<qint64, AutoTagger::Analysis> m_analyses;
    QHash<qint64, QString> m_bodies;
    QSet<qint64> m_stubBodies;
    // Of the record, only what the verdict was drawn from.
    struct Verdict {
        QStringList tags;
        QString physicalURL;
        QString filename;
        QString filePath;
        bool needsTags = false;
    };
    QHash<qint64, Verdict> m_verdicts;
};
