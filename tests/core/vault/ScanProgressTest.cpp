// A long scan saves its progress into the catalog as it goes: a scan stopped right after a save
// (as a killed process stops) resumes from what it saved, and every file ends up catalogued once
// under the id it was first given.
#include "VaultTestPrinters.h"
#include "VaultWorkspace.h"

#include "TempHome.h"
#include "vault/CompanionNote.h"
#include "vault/VaultScanner.h"

#include <QDirIterator>
#include <QHash>
#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Stopped {};

const char* const kWords[] = {"harbour", "ferry", "garden", "budget", "invoice", "museum", "recipe"};

class ScanProgressTest : public TempHomeTest {
protected:
    VaultWorkspace ws{home.file("ws")};
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();

    // Text files the analysis finds words in, spread over two month folders of `year`.
    void writeNotes(int from, int count, int year = 2025)
    {
        for (int i = from; i < from + count; ++i) {
            const QString word = QString::fromLatin1(kWords[i % 7]);
            ws.write(QStringLiteral("vault/%1/%2/note-%3.txt").arg(year).arg(i % 2 + 1, 2, 10, QLatin1Char('0')).arg(i, 3, 10, QLatin1Char('0')),
                     QStringLiteral("Notes on the %1, number %2. The %1 comes first.\n").arg(word).arg(i).toUtf8());
        }
    }

    // A scan that saves every `every` files; `stopAt`: the save after which it stops, as a
    // process killed there would (nothing after it is written).
    std::optional<VaultScanner::ScanResult> scan(qsizetype every, int stopAt = 0, QList<qsizetype>* saves = nullptr)
    {
        int seen = 0;
        VaultScanner::ScanProgress progress;
        progress.saveEvery = every;
        progress.saved = [&](qsizetype recorded) {
            if (saves) saves->append(recorded);
            if (++seen == stopAt) throw Stopped{};
        };
        try {
            return VaultScanner::scan(ws.root(), AppLanguage::en, *services, progress);
        } catch (const Stopped&) {
            return std::nullopt;
        }
    }

    VaultCatalog catalog() const { return VaultScanner::readCatalog(ws.root()); }

    static QHash<QString, CatalogFile> byPath(const QList<CatalogFile>& records)
    {
        QHash<QString, CatalogFile> out;
        for (const CatalogFile& r : records) out.insert(r.filePath.value_or(QString()), r);
        return out;
    }

    // Every note under "workplace", by the id its front matter binds.
    QHash<qint64, int> notesById() const
    {
        QHash<qint64, int> out;
        QDirIterator it(ws.path("workplace"), {QStringLiteral("*.md")}, QDir::Files);
        while (it.hasNext()) {
            const CompanionNote::FrontMatter front = CompanionNote::readFrontMatter(QString::fromUtf8(AtomicFile::read(it.next()).value_or(QByteArray())));
            if (front.sourceFileId) ++out[*front.sourceFileId];
        }
        return out;
    }
};

TEST_F(ScanProgressTest, AFirstScanStoppedAfterItsFirstSaveResumesFromWhatItSaved)
{
    writeNotes(0, 12);
    EXPECT_FALSE(scan(5, 1));

    // The first five files walked are in the catalog, with their tags, languages and notes.
    const VaultCatalog saved = catalog();
    ASSERT_EQ(saved.files.size(), 5);
    for (const CatalogFile& r : saved.files) {
        ASSERT_TRUE(r.tags);
        EXPECT_FALSE(r.tags->isEmpty()) << qPrintable(r.filename);
        EXPECT_TRUE(r.tagLanguages && !r.tagLanguages->isEmpty()) << qPrintable(r.filename);
        EXPECT_TRUE(ws.exists(r.markdownPath.value_or(QString()))) << qPrintable(r.filename);
    }
    EXPECT_GT(saved.nextFileId, 5);

    const std::optional<VaultScanner::ScanResult> resumed = scan(5);
    ASSERT_TRUE(resumed);
    ASSERT_EQ(resumed->files.size(), 12);
    QSet<qint64> ids;
    QSet<QString> paths;
    QHash<QString, const VaultFile*> byFilePath;
    for (const VaultFile& f : resumed->files) {
        ids.insert(f.id);
        paths.insert(f.filePath);
        byFilePath.insert(f.filePath, &f);
        EXPECT_FALSE(f.tags.isEmpty()) << qPrintable(f.filename);
    }
    EXPECT_EQ(ids.size(), 12);
    EXPECT_EQ(paths.size(), 12);
    // What was saved is taken as it was: ids, tags and their languages.
    for (const CatalogFile& r : saved.files) {
        const VaultFile* f = byFilePath.value(*r.filePath);
        ASSERT_TRUE(f) << qPrintable(r.filename);
        EXPECT_EQ(f->id, r.id);
        EXPECT_EQ(f->tags, *r.tags);
        EXPECT_EQ(f->tagLanguages, *r.tagLanguages);
    }
    // One note for each record, bound to it.
    const QHash<qint64, int> notes = notesById();
    EXPECT_EQ(notes.size(), 12);
    for (const qint64 id : ids) EXPECT_EQ(notes.value(id), 1) << id;

    // The catalog of the finished scan holds them all once.
    VaultScanner::persistCatalog(ws.root(), resumed->files, resumed->nextFileId);
    EXPECT_EQ(byPath(catalog().files).size(), 12);
}

TEST_F(ScanProgressTest, SavesFallOnEveryStretchOfNewFiles)
{
    writeNotes(0, 12);
    QList<qsizetype> saves;
    const std::optional<VaultScanner::ScanResult> first = scan(5, 0, &saves);
    ASSERT_TRUE(first);
    EXPECT_EQ(saves, (QList<qsizetype>{5, 10}));
}

TEST_F(ScanProgressTest, ARescanThatFindsWhatItsCatalogSaysSavesNothingMidway)
{
    writeNotes(0, 12);
    const std::optional<VaultScanner::ScanResult> first = scan(0);
    ASSERT_TRUE(first);
    VaultScanner::persistCatalog(ws.root(), first->files, first->nextFileId);
    const QByteArray before = ws.read(".plivet/catalog.json");

    QList<qsizetype> saves;
    ASSERT_TRUE(scan(5, 0, &saves));
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_EQ(ws.read(".plivet/catalog.json"), before);
}

TEST_F(ScanProgressTest, AProgressSaveKeepsTheRecordsTheScanHasNotReachedYet)
{
    writeNotes(0, 6);
    const std::optional<VaultScanner::ScanResult> first = scan(0);
    ASSERT_TRUE(first);
    VaultScanner::persistCatalog(ws.root(), first->files, first->nextFileId);
    const QList<CatalogFile> known = catalog().files;
    // New files, walked before the known ones.
    writeNotes(100, 8, 2024);

    EXPECT_FALSE(scan(4, 1));
    const VaultCatalog saved = catalog();
    const QHash<QString, CatalogFile> savedByPath = byPath(saved.files);
    for (const CatalogFile& r : known) {
        ASSERT_TRUE(savedByPath.contains(*r.filePath)) << qPrintable(r.filename);
        EXPECT_EQ(savedByPath.value(*r.filePath).id, r.id);
        EXPECT_EQ(savedByPath.value(*r.filePath).tags, r.tags);
    }
    EXPECT_EQ(saved.files.size(), known.size() + 4);
    EXPECT_EQ(savedByPath.size(), saved.files.size());

    const std::optional<VaultScanner::ScanResult> resumed = scan(4);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->files.size(), 14);
    QSet<qint64> ids;
    for (const VaultFile& f : resumed->files) ids.insert(f.id);
    EXPECT_EQ(ids.size(), 14);
    for (const CatalogFile& r : saved.files) {
        const auto it = std::find_if(resumed->files.cbegin(), resumed->files.cend(),
                                     [&](const VaultFile& f) { return f.filePath == *r.filePath; });
        ASSERT_NE(it, resumed->files.cend()) << qPrintable(r.filename);
        EXPECT_EQ(it->id, r.id) << qPrintable(r.filename);
    }
}

}  // namespace
