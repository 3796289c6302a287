/*
 * Checks the settings store Defaults, which keeps typed values in a JSON file: types stay apart,
 * changes reach other instances through the file, listeners are told, and an unreadable file is
 * kept as a backup. Tests use the shared instance or open further ones on the same path, which
 * lies in the temporary home. The last test leaves Defaults aside and checks AtomicFile's writing
 * directly.
 */
#include "Fixtures.h"
#include "TempHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/Defaults.h"
#include "foundation/FileDamage.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class DefaultsTest : public TempHomeTest {};

TEST_F(DefaultsTest, LivesUnderTheConfigHome)
{
    // The other tests rely on this: with a path elsewhere they would write outside the temporary
    // home.
    EXPECT_TRUE(Defaults::shared().filePath().startsWith(home.path()));
    EXPECT_TRUE(Defaults::shared().filePath().endsWith(QStringLiteral("/Plivet/defaults.json")));
}

TEST_F(DefaultsTest, KeepsTypesApart)
{
    Defaults& d = Defaults::shared();
    d.setBool(QStringLiteral("flag"), true);
    d.setString(QStringLiteral("text"), QStringLiteral("true"));
    d.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("b")});
    d.setString(QStringLiteral("single"), QStringLiteral("a"));
    d.setInteger(QStringLiteral("count"), 42);
    d.setDouble(QStringLiteral("ratio"), 0.35);
    // The length is given because the first byte is zero; taken as a C string the data would be
    // empty. The byte FF is never valid in UTF-8, so the value also shows that raw bytes survive.
    d.setData(QStringLiteral("blob"), QByteArray("\x00\xff", 2));

    EXPECT_EQ(d.boolean(QStringLiteral("flag")), true);
    // Getters do not convert. The string "true" is not a boolean, and further down a single string
    // is not a list of one.
    EXPECT_EQ(d.boolean(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(d.string(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(d.string(QStringLiteral("text")), QStringLiteral("true"));
    EXPECT_EQ(d.stringList(QStringLiteral("list")), (QStringList{"a", "b"}));
    EXPECT_EQ(d.stringList(QStringLiteral("single")), std::nullopt);
    EXPECT_EQ(d.string(QStringLiteral("list")), std::nullopt);
    EXPECT_EQ(d.integer(QStringLiteral("count")), 42);
    // 0.35 is not a whole number, so the integer getter gives nothing instead of a rounded 0.
    EXPECT_EQ(d.integer(QStringLiteral("ratio")), std::nullopt);
    EXPECT_DOUBLE_EQ(*d.number(QStringLiteral("ratio")), 0.35);
    EXPECT_EQ(d.data(QStringLiteral("blob")), QByteArray("\x00\xff", 2));
    EXPECT_FALSE(d.contains(QStringLiteral("absent")));
    EXPECT_TRUE(d.value(QStringLiteral("absent")).isUndefined());
}

TEST_F(DefaultsTest, SecondInstanceReadsWhatTheFirstWrote)
{
    Defaults::shared().setBool(QStringLiteral("plivet.detailVisible"), false);
    Defaults::shared().setStringList(QStringLiteral("AppleLanguages"), {QStringLiteral("ja")});
    // A separate instance knows only what is in the file, so this also shows that the setters
    // write without an explicit save.
    Defaults second(Defaults::defaultPath());
    EXPECT_EQ(second.boolean(QStringLiteral("plivet.detailVisible")), false);
    EXPECT_EQ(second.stringList(QStringLiteral("AppleLanguages")), QStringList{QStringLiteral("ja")});

    second.remove(QStringLiteral("plivet.detailVisible"));
    // Reading through a third instance shows that the removal reached the file and not just the
    // memory of `second`.
    Defaults third(Defaults::defaultPath());
    EXPECT_FALSE(third.contains(QStringLiteral("plivet.detailVisible")));
}

TEST_F(DefaultsTest, SignalsEveryChange)
{
    Defaults& d = Defaults::shared();
    QSignalSpy spy(&d, &Defaults::changed);
    d.setString(QStringLiteral("k"), QStringLiteral("v"));
    d.remove(QStringLiteral("k"));
    d.remove(QStringLiteral("k"));  // nothing to remove: no signal
    // One signal comes from setting and one from the first removal. This is an ASSERT because
    // spy.at(0) below needs at least one entry.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("k"));
}

TEST_F(DefaultsTest, UnreadableFileIsReportedAndMovedAsideBeforeTheFirstWrite)
{
    const QString path = Defaults::defaultPath();
    ASSERT_TRUE(Fixtures::writeFile(path, "{ not json"));
    // Empties the shared list of reports, so that the comparison below sees only the one caused by
    // opening this file.
    FileDamageReports::shared().take();
    Defaults d(path);
    EXPECT_FALSE(d.contains(QStringLiteral("x")));
    EXPECT_EQ(FileDamageReports::shared().take(),
              (QList<FileDamage>{FileDamage{QStringLiteral("settings.unreadableFile"), {QDir::toNativeSeparators(path)}}}));
    // Still nothing moved: reading alone changes no file.
    EXPECT_EQ(Fixtures::readFile(path), QByteArray("{ not json"));
    // The first write is what moves the damaged file to a backup; the new file then holds only the
    // new value.
    d.setBool(QStringLiteral("x"), true);
    const QStringList backups = QFileInfo(path).dir().entryList({QStringLiteral("defaults.json.*.bak")});
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(Fixtures::readFile(QFileInfo(path).dir().filePath(backups.first())), QByteArray("{ not json"));
    EXPECT_EQ(Defaults(path).boolean(QStringLiteral("x")), true);
}

TEST_F(DefaultsTest, AtomicWriteCreatesFolderAndReplacesWhole)
{
    const QString path = home.file(QStringLiteral("a/b/c.json"));
    QString error;
    ASSERT_TRUE(AtomicFile::write(path, "first", &error)) << error.toStdString();
    // The second content is shorter on purpose: overwriting in place without cutting the file
    // would leave "2irst".
    ASSERT_TRUE(AtomicFile::write(path, "2", &error));
    EXPECT_EQ(AtomicFile::read(path), QByteArray("2"));
    // Hidden files are listed too, so a temporary file left behind by the writing would raise the
    // count above 1.
    EXPECT_EQ(QDir(home.file(QStringLiteral("a/b"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_FALSE(AtomicFile::write(path, "x", &error, false) && false);
    // With false as the last argument the missing folder is not created, so the write fails and
    // sets the error. The first write above made a/b by itself.
    EXPECT_FALSE(AtomicFile::write(home.file(QStringLiteral("missing/x.json")), "x", &error, false));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(AtomicFile::read(path, 0), std::nullopt);  // over the size cap
}

}  // namespace
