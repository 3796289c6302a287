// The repairs' reading trusts a content type it found before only while the file is the one it
// was found in.
#include "TempHome.h"
#include "foundation/Shortcuts.h"
#include "l10n/LanguageStore.h"
#include "store/RepairReading.h"
#include "tagging/AutoTagger.h"
#include "tagging/TagWeightBox.h"
#include "vault/FileStates.h"
#include "vault/FreshAnalyses.h"
#include "vault/ScanMemo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class RepairReadingTest : public TempHomeTest {
protected:
    void TearDown() override { Shortcuts::setEnabled(Shortcuts::all); }

    QString root = home.file("ws");
    QString rel = QStringLiteral("vault/2024/05/data.bin");

    // Whether the record's note (there is none: an empty body) counts as a stub to fill, which it
    // does unless the file is a picture.
    bool stub(const VaultFile& record) const { return RepairReading::read({record}, root).hasStubBody(record.id); }

    // The type readings as if taken ten seconds after they were.
    void ageTypes() const
    {
        auto aged = std::make_shared<ScanMemo::TypeReadings>(*ScanMemo::lastTypes(root));
        for (auto& r : *aged) r.readAtNs += 10'000'000'000;
        ScanMemo::keepTypes(root, aged);
    }
};

TEST_F(RepairReadingTest, AFileRewrittenWithItsOldSizeAndTimeIsSniffedAgain)
{
    const QByteArray text = "Ferry times for the island, 2024";
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(text.size() - 8, '\0');
    ASSERT_TRUE(QDir().mkpath(root + "/vault/2024/05"));
    const QString path = root + u'/' + rel;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    VaultFile record = VaultFile::located(1, path, rel, QStringLiteral("workplace/file_1_data.md"));
    record.tags = {QStringLiteral("ferry")};

    EXPECT_TRUE(stub(record));
    ageTypes();
    const qint64 readAt = ScanMemo::lastTypes(root)->value(path).readAtNs;
    EXPECT_TRUE(stub(record));
    // Unchanged, the type found before is taken as it is.
    EXPECT_EQ(ScanMemo::lastTypes(root)->value(path).readAtNs, readAt);

    // The same size, the modification time put back: the change time still tells.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(png);
    f.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    EXPECT_FALSE(stub(record));

    // Without the shortcut nothing is kept.
    Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::typeMemo);
    EXPECT_EQ(ScanMemo::lastTypes(root), nullptr);
    EXPECT_FALSE(stub(record));
}

// Records that need tags are analysed side by side: each gets the analysis of its own file, as
// one analysed alone, and a second record of the same id takes nothing of its own.
TEST_F(RepairReadingTest, EachRecordGetsTheAnalysisOfItsOwnFile)
{
    const QStringList words = {"harbour", "orchard", "violin", "glacier", "lantern", "meadow",
                               "tractor", "cathedral", "pottery", "volcano", "bicycle", "lighthouse"};
    ASSERT_TRUE(QDir().mkpath(root + "/vault/2024/05"));
    QList<VaultFile> records;
    for (int i = 0; i < words.size(); ++i) {
        const QString name = QStringLiteral("vault/2024/05/note%1.txt").arg(i);
        QFile f(root + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("The %1 report. The %1 was seen again; the %1 stays.\n").arg(words[i]).repeated(8).toUtf8());
        f.close();
        records.append(VaultFile::located(i + 1, root + u'/' + name, name, QStringLiteral("workplace/file_%1_note.md").arg(i + 1)));
    }
    // The same id again, pointing at another file: the first record of an id is the one analysed.
    records.append(VaultFile::located(1, records.at(5).physicalURL, records.at(5).filePath, records.at(0).markdownPath));
    const RepairReading reading = RepairReading::read(records, root);
    for (int i = 0; i < words.size(); ++i) {
        const AutoTagger::Analysis* analysis = reading.analysis(i + 1);
        ASSERT_NE(analysis, nullptr) << i;
        EXPECT_EQ(analysis->tags, AutoTagger::analyze(records.at(i).physicalURL).tags) << words[i].toStdString();
    }
    EXPECT_NE(reading.analysis(1)->tags, reading.analysis(6)->tags);
}

// A placeholder body is filled from the text an analysis finds. Bytes no text was found in are
// not analysed again for it while they stay the same, in this process or a later one (the state
// beside the catalog says so); new bytes, a record that needs tags and a picture are analysed.
TEST_F(RepairReadingTest, BytesNoTextWasFoundInAreNotAnalysedAgainForTheirBody)
{
    ASSERT_TRUE(QDir().mkpath(root + "/vault/2024/05"));
    const QString path = root + u'/' + rel;
    const auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto recordOf = [&](const QByteArray& bytes, const QStringList& tags) {
        VaultFile record = VaultFile::located(1, path, rel, QStringLiteral("workplace/file_1_data.md"));
        record.contentHash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        record.tags = tags;
        return record;
    };
    // The state a scan leaves of the file, then what the reading noted of it, written beside the catalog.
    const auto scanned = [&](const VaultFile& record) {
        auto table = std::make_shared<FileStates::Table>();
        table->insert(rel, FileStates::State{1, ScanMemo::identityOf(path), ScanMemo::nowNs() + 10'000'000'000, record.contentHash,
                                             std::nullopt, false});
        FileStates::adopt(root, table);
    };
    // An analysis kept for the file that finds text: what the reading gets when it analyses.
    const auto textToFind = [&](const VaultFile& record) {
        FreshAnalyses::keep(path, record.contentHash, LanguageStore::shared().language(), TagWeightBox::shared().snapshot(),
                            AutoTagger::Analysis{{}, QStringLiteral("found text"), std::nullopt, {}});
    };
    const auto analysedText = [&](const VaultFile& record) {
        const RepairReading reading = RepairReading::read({record}, root);
        EXPECT_TRUE(reading.hasStubBody(record.id));
        const AutoTagger::Analysis* analysis = reading.analysis(record.id);
        return analysis ? analysis->extractedText : QStringLiteral("no analysis");
    };

    const QByteArray binary("\x00\x01\x02\x03\xfe\xff\x00\x10", 8);
    write(binary);
    VaultFile record = recordOf(binary, {QStringLiteral("ferry")});
    scanned(record);
    EXPECT_EQ(analysedText(record), QString());  // analysed: nothing in there
    ASSERT_TRUE(FileStates::persist(root, {record}));
    ASSERT_EQ(FileStates::current(root)->value(rel).textless, QLatin1String(PLIVET_VERSION));
    textToFind(record);
    EXPECT_EQ(analysedText(record), QString());  // not analysed again

    // Read from the file beside the catalog, as a later process does, with the type found.
    QFile file(FileStates::path(root));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<FileStates::Table> stored = FileStates::decoded(file.readAll());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(rel).textless, QLatin1String(PLIVET_VERSION));
    EXPECT_FALSE(stored->value(rel).type.isEmpty());

    // A record of the same bytes that needs tags is analysed for them.
    EXPECT_EQ(analysedText(recordOf(binary, {})), QStringLiteral("found text"));

    // Other bytes are analysed again.
    const QByteArray other("\x00\x01\x02\x03\xfe\xff\x00\x11", 8);
    write(other);
    record = recordOf(other, {QStringLiteral("ferry")});
    textToFind(record);
    EXPECT_EQ(analysedText(record), QStringLiteral("found text"));

    // A later process finds the workspace elsewhere: the type comes from the state beside the
    // catalog, as it was taken with the identity, not sniffed again.
    scanned(record);
    EXPECT_EQ(analysedText(record), QStringLiteral("found text"));
    ASSERT_TRUE(FileStates::persist(root, {record}));
    const qint64 takenAt = FileStates::current(root)->value(rel).readAtNs;
    const QString moved = home.file("moved");
    ASSERT_TRUE(QDir().rename(root, moved));
    const VaultFile there = VaultFile::located(1, moved + u'/' + rel, rel, record.markdownPath);
    EXPECT_TRUE(RepairReading::read({there}, moved).hasStubBody(1));
    ASSERT_TRUE(ScanMemo::lastTypes(moved));
    EXPECT_EQ(ScanMemo::lastTypes(moved)->value(there.physicalURL).readAtNs, takenAt);
}

}  // namespace
