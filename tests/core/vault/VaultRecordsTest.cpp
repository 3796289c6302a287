/*
 * Checks the vault's small value types without running a scan: the date a stored path implies, the
 * HTML test, record equality and the raw strings of the ingest modes. Where many inputs share one
 * rule, a table of cases is looped over. A manual clock supplies the time zone, so the expected
 * dates do not depend on the machine's own settings.
 */
#include "VaultTestPrinters.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "vault/IngestMode.h"
#include "vault/VaultFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(VaultFile, ArchiveDate)
{
    const QTimeZone zone("America/New_York");
    const ManualClock clock(QDateTime(QDate(2024, 6, 1), QTime(12, 0), zone), zone);
    const QDateTime created(QDate(2020, 2, 3), QTime(4, 5), zone);
    // The second and third path segments are read as year and month, whatever the first one is.
    // Empty segments do not count, and a plus sign or a leading zero is accepted, so "012" is
    // December. A null date marks a path that must fall back to createdAt.
    const std::pair<const char*, QDate> cases[] = {
        {"vault/2024/05/3fa9c0d1_a.pdf", {2024, 5, 1}},
        {"vault//2024//05/a.pdf", {2024, 5, 1}},
        {"files/+2023/7/a.png", {2023, 7, 1}},
        {"anything/2022/012/a", {2022, 12, 1}},
        {"vault/2024/13/a.pdf", {}},
        {"vault/2024/0/a.pdf", {}},
        {"vault/2024/x.pdf", {}},
        {"vault/a.pdf", {}},
        {"", {}},
        {"vault/20x4/05/a.pdf", {}},
        {"vault/ 2024/05/a.pdf", {}},
        {"vault/2024/+/a.pdf", {}},
        {"vault/99999999999999999999/05/a", {}},  // beyond 64 bits
        {"vault/9223372036854775807/05/a", {}},   // no such date in the calendar
        {"vault/-9223372036854775808/05/a", {}},
    };
    for (const auto& [path, month] : cases) {
        VaultFile f;
        f.filePath = path;
        f.createdAt = created;
        const QDateTime want = month.isNull() ? created : month.startOfDay(zone);
        EXPECT_EQ(f.archiveDate(clock), want) << path;
    }
    // Local midnight of the clock's zone.
    VaultFile f;
    f.filePath = "vault/2024/05/a.pdf";
    const QTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(f.archiveDate(ManualClock(clock.now(), tokyo)), QDateTime(QDate(2024, 5, 1), QTime(0, 0), tokyo));
    EXPECT_NE(f.archiveDate(ManualClock(clock.now(), tokyo)), f.archiveDate(clock));
}

TEST(VaultFile, IsHTML)
{
    QTemporaryDir dir;
    const QString txt = dir.path() + "/page.txt";
    ASSERT_TRUE(AtomicFile::write(txt, "plain words"));
    const std::pair<const char*, bool> cases[] = {
        {"page.HTM", true}, {"3fa9c0d1_page.xhtml", true}, {"ABCDEF12_x.Html", true},
        {"page.txt", false}, {"page.html.txt", false}, {"html", false},
    };
    for (const auto& [name, want] : cases) {
        VaultFile f;
        f.filename = name;
        // The location ends in ".txt" and the file holds plain words, so in this loop a true
        // result can come from the filename alone.
        f.physicalURL = txt;
        EXPECT_EQ(f.isHTML(), want) << name;
    }
    // The stored location decides too.
    VaultFile byLocation;
    byLocation.filename = "renamed";
    byLocation.physicalURL = dir.path() + "/x.htm";
    EXPECT_TRUE(byLocation.isHTML());
}

TEST(VaultFile, EqualityTakesEveryField)
{
    VaultFile a;
    a.id = 1;
    a.tags = {"x"};
    a.createdAt = QDateTime::fromSecsSinceEpoch(100, QTimeZone::utc());
    VaultFile b = a;
    EXPECT_TRUE(a == b);
    b.tagLanguages.insert("x", "en");
    EXPECT_FALSE(a == b);
    b = a;
    // A width of 0 is a known value and differs from one that was not set. The null originalPath
    // below is held apart from an unset one in the same way.
    b.width = 0;
    EXPECT_FALSE(a == b);
    b = a;
    b.originalPath = QString();
    EXPECT_FALSE(a == b);
}

TEST(IngestMode, RawValues)
{
    EXPECT_EQ(IngestModes::rawValue(IngestMode::copy), "copy");
    EXPECT_EQ(IngestModes::rawValue(IngestMode::move), "move");
    EXPECT_EQ(IngestModes::fromRawValue("move"), IngestMode::move);
    // Matching is case sensitive, and an unknown string gives no mode instead of a default.
    EXPECT_EQ(IngestModes::fromRawValue("Copy"), std::nullopt);
}

}  // namespace
