/*
 * Checks the text that sums up an ingest and the alert that shows it. The first two tests call the
 * static composer directly, comparing English wording literally and Japanese wording against the
 * same L10n keys. The last one goes through an opened store and the fixture's recording alert,
 * setting the notice by hand, so no ingest runs.
 */
#include "IngestStore.h"

#include "l10n/L10n.h"

namespace {

const QStringList kSeven{"a", "b", "c", "d", "e", "f", "g"};

TEST(IngestNotices, TheNoticeNamesWhatWasSkipped)
{
    struct Case {
        qsizetype imported;
        QStringList names;
        std::optional<QString> expected;
    };
    // The list stops after five names and counts the rest: seven names give five and "2 more",
    // exactly five give no tail. When nothing was skipped the result is null, not an empty string,
    // even if 4 files were imported.
    const Case cases[] = {
        {0, {}, std::nullopt},
        {4, {}, std::nullopt},
        {0, kSeven, "Skipped 7 previously imported files: a, b, c, d, e and 2 more"},
        {0, kSeven.mid(0, 5), "Skipped 5 previously imported files: a, b, c, d, e"},
        {0, kSeven.mid(0, 6), "Skipped 6 previously imported files: a, b, c, d, e and 1 more"},
        {3, {"x.txt"}, "Imported 3 new files. Skipped 1 previously imported: x.txt"},
        {2, kSeven, "Imported 2 new files. Skipped 7 previously imported: a, b, c, d, e and 2 more"},
        {0, {"x, y.txt"}, QString::fromUtf8("「x, y.txt」 was previously imported, skipped to avoid duplication.")},
        {0, {"x, y.txt", "z"}, "Skipped 2 previously imported files: x, y.txt, z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VaultManager::ingestNotice(c.imported, c.names, AppLanguage::en), c.expected)
            << c.imported << " " << c.names.join('|').toStdString();
}

TEST(IngestNotices, TheNoticeIsComposedInTheLanguageAsked)
{
    const QString sep = L10n::t("ingest.nameSep", AppLanguage::ja);
    EXPECT_EQ(VaultManager::ingestNotice(0, {"a", "b"}, AppLanguage::ja),
              L10n::t("ingest.duplicateMany", {"2", "a" + sep + "b"}, AppLanguage::ja));
    EXPECT_EQ(VaultManager::ingestNotice(1, kSeven, AppLanguage::ja),
              L10n::t("ingest.mixed", {"1", "7", VaultManager::listedIngestNames(kSeven, AppLanguage::ja)}, AppLanguage::ja));
    EXPECT_NE(VaultManager::ingestNotice(0, {"a", "b"}, AppLanguage::ja), VaultManager::ingestNotice(0, {"a", "b"}, AppLanguage::en));
}

class IngestAlertTest : public IngestTest {};

TEST_F(IngestAlertTest, TheAlertShowsANoticeEachTimeItIsAsked)
{
    VaultManager& store = openStore();
    // Neither a notice that was never set nor an empty one reaches the alert.
    store.presentIngestNoticeIfNeeded();
    store.setLastNotice(QString());
    store.presentIngestNoticeIfNeeded();
    EXPECT_TRUE(alert->shown.isEmpty());

    store.setLastNotice(QStringLiteral("Skipped 2 previously imported files: a, b"));
    // Showing does not use the notice up: two calls record the same texts twice, and lastNotice()
    // keeps its value.
    store.presentIngestNoticeIfNeeded();
    store.presentIngestNoticeIfNeeded();
    const NoticeAlert::Texts expected{"Previously Imported File", "Skipped 2 previously imported files: a, b", "Dismiss"};
    EXPECT_EQ(alert->shown, (QList<NoticeAlert::Texts>{expected, expected}));
    EXPECT_EQ(store.lastNotice(), expected.notice);

    // Without an alert the notice is only published.
    store.setNoticeAlert(nullptr);
    store.presentIngestNoticeIfNeeded();
    EXPECT_EQ(alert->shown.size(), 2);
}

}  // namespace
