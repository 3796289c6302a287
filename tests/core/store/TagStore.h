#pragma once

// A store over a few stored files with their notes, for the tests of tag writes, edits, rules,
// repairs, label translations, summaries and the supplement.
#include "../vault/VaultTestPrinters.h"
#include "../vault/VaultWorkspace.h"

#include "TempHome.h"
#include "extract/AutoTaggerAnalysis.h"
#include "store/VaultManager.h"
#include "tagging/PlivetLexicon.h"
#include "tagging/SmartRulesStore.h"
#include "tagging/TagGroupsStore.h"
#include "vault/CompanionNote.h"
#include "vault/VaultPaths.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

// Records what is queued for label translation as well.
class TagServices : public RecordingServices {
public:
    void enqueueVisionTerms(const QStringList& terms, AppLanguage, const QList<qint64>& fileIds) const override
    {
        queued.append({terms, fileIds});
    }
    mutable QList<QPair<QStringList, QList<qint64>>> queued;
};

inline TagGroup group(const QStringList& tags, bool enabled = true)
{
    TagGroup g;
    g.name = QStringLiteral("g");
    g.tags = tags;
    g.enabled = enabled;
    return g;
}

inline SmartRule rule(const QStringList& required, const QStringList& add, bool enabled = true)
{
    SmartRule r;
    r.requiredTags = required;
    r.addTags = add;
    r.enabled = enabled;
    return r;
}

class TagStoreTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TagGroupsStore::shared().setGroups({});
        SmartRulesStore::shared().setRules({});
    }
    void TearDown() override
    {
        // A test that failed before its release lets the held step go on now.
        if (HasFailure()) services->release();
        EXPECT_FALSE(services->overran());
        TagGroupsStore::shared().setGroups({});
        SmartRulesStore::shared().setRules({});
    }

    // A stored file under "vault/2024/05" with its note (the body given, else the tag line).
    VaultFile stored(qint64 id, const QString& name, const QStringList& tags, const QString& body = {},
                     const QByteArray& bytes = QByteArray())
    {
        VaultFile f;
        f.id = id;
        f.filename = name;
        f.filePath = QStringLiteral("vault/2024/05/") + name;
        f.physicalURL = ws.write(f.filePath, bytes.isNull() ? name.toUtf8() : bytes);
        f.markdownPath = CompanionNote::writeMarkdown(ws.root(), id, name, f.filePath, tags, body);
        f.tags = tags;
        f.contentHash = VaultWorkspace::sha(bytes.isNull() ? name.toUtf8() : bytes);
        return f;
    }

    VaultManager& open(const QList<VaultFile>& files)
    {
        vm = std::make_unique<VaultManager>(ws.root(), services);
        vm->setFiles(files);
        return *vm;
    }

    const VaultFile& file(qint64 id) const
    {
        const std::optional<qsizetype> at = vm->positionOf(id);
        EXPECT_TRUE(at) << id;
        return vm->files()[at.value_or(0)];
    }
    QString note(const VaultFile& f) const { return QString::fromUtf8(ws.read(f.markdownPath)); }
    QString body(const VaultFile& f) const { return CompanionNote::bodyOf(note(f)); }
    QStringList noteTags(const VaultFile& f) const { return CompanionNote::tagsFromText(note(f)).value_or(QStringList()); }

    // The keyword lists written into a file, in order.
    QList<QStringList> keywordsOf(const VaultFile& f) const
    {
        QList<QStringList> out;
        for (const auto& [path, tags] : services->keywordWrites) {
            if (path == f.physicalURL) out.append(tags);
        }
        return out;
    }

    bool lexiconFileExists() const { return QFile::exists(PlivetLexicon::filePath(ws.root())); }
    void removeLexiconFile() const { QFile::remove(PlivetLexicon::filePath(ws.root())); }
    void removeCatalog() const { QFile::remove(VaultScanner::catalogPath(ws.root())); }
    bool catalogExists() const { return QFile::exists(VaultScanner::catalogPath(ws.root())); }

    // Tests that need the file analysis to find something are skipped until it does.
    static bool analysisFindsTags(const QString& path) { return !AutoTagger::analyze(path).tags.isEmpty(); }
    static bool analysisFindsText(const QString& path) { return !AutoTagger::analyze(path).extractedText.isEmpty(); }

    VaultWorkspace ws{home.file("ws")};
    std::shared_ptr<TagServices> services = std::make_shared<TagServices>();
    std::unique_ptr<VaultManager> vm;
};

// A document the text road tags and gives text to: the same noun, many times.
inline const QByteArray kHarbourText = "Ferries leave the harbour every hour.\n"
                                       "The harbour office opens at eight.\n"
                                       "Harbour tickets are sold on board, and the harbour cafe sells tea.\n";
