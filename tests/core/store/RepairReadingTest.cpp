// The repairs' reading trusts a content type it found before only while the file is the one it
// was found in.
#include "TempHome.h"
#include "foundation/Shortcuts.h"
#include "store/RepairReading.h"
#include "tagging/AutoTagger.h"
#include "vault/ScanMemo.h"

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

}  // namespace
