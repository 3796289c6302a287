// The repairs' reading trusts a content type it found before only while the file is the one it
// was found in.
#include "TempHome.h"
#include "foundation/Shortcuts.h"
#include "store/RepairReading.h"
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

}  // namespace
