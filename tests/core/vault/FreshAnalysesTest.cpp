// The analysis an ingest made of an untagged file serves the rescan after it only while the file
// holds the bytes it was made from, in the same language and under the same tag weights.
#include "TempHome.h"

#include "Fixtures.h"
#include "foundation/Sha256.h"
#include "foundation/Shortcuts.h"
#include "l10n/LanguageStore.h"
#include "tagging/TagWeightBox.h"
#include "vault/FreshAnalyses.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// One letter gives no tag, and its file name ("x") none either.
const QByteArray kBytes = "x";

class FreshAnalysesTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The weights live in a shared box that outlasts a test, so they are set before the
        // baseline analysis is made under them.
        TagWeightBox::shared().update(TagWeightSnapshot::defaultValue());
        ASSERT_TRUE(Fixtures::writeFile(path, kBytes));
        fresh = AutoTagger::analyze(path);
        ASSERT_TRUE(fresh.tags.isEmpty());
        ASSERT_EQ(fresh.extractedText, QStringLiteral("x"));
    }
    void TearDown() override
    {
        // A mark taken now covers all that was kept before it, so this drops every kept analysis.
        FreshAnalyses::forget(FreshAnalyses::mark());
        Shortcuts::setEnabled(Shortcuts::all);
        TagWeightBox::shared().update(TagWeightSnapshot::defaultValue());
    }

    // Language and weights are the current ones, so a test that varies only the digest or the
    // analysis knows which of them decided the outcome.
    void keepMarked(const QString& digest, AutoTagger::Analysis analysis = marked())
    {
        FreshAnalyses::keep(path, digest, LanguageStore::shared().language(), TagWeightBox::shared().snapshot(), analysis);
    }
    // Told apart from the file's own analysis by its text.
    static AutoTagger::Analysis marked()
    {
        AutoTagger::Analysis a;
        a.extractedText = QStringLiteral("kept");
        return a;
    }

    QString path = home.file("vault/2024/05/2d711642_x.txt");
    QString digest = Sha256::hex(kBytes);
    AutoTagger::Analysis fresh;
};

TEST_F(FreshAnalysesTest, AKeptAnalysisServesWhileTheFileHoldsItsBytes)
{
    // The digest's letter case must not matter: given in upper case, it still matches the file's
    // bytes.
    keepMarked(digest.toUpper());
    EXPECT_EQ(FreshAnalyses::of(path).extractedText, QStringLiteral("kept"));
    EXPECT_EQ(FreshAnalyses::of(path).extractedText, QStringLiteral("kept"));  // for the scan and the repairs
    EXPECT_EQ(FreshAnalyses::of(home.file("vault/2024/05/other.txt")).extractedText, QString());
}

TEST_F(FreshAnalysesTest, AnythingElseAnalysesTheFileAnew)
{
    // Each change runs after a servable analysis was kept. A change that alters the bytes must
    // also set the text expected of a new analysis.
    const QList<QPair<const char*, std::function<void()>>> cases{
        {"the same bytes rewritten as others of that size, time put back",
         [&] {
             // Taken before the rewrite, since the write moves the times. "y" is as long as "x"
             // and the modification time is put back, so neither size nor that time gives the
             // change away.
             struct stat before {};
             ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
             ASSERT_TRUE(Fixtures::writeFile(path, "y"));
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
             fresh.extractedText = QStringLiteral("y");
         }},
        {"made in another interface language than this run's",
         [&] {
             const AppLanguage other = LanguageStore::shared().language() == AppLanguage::de ? AppLanguage::fr : AppLanguage::de;
             // Drops the matching analysis the loop has just kept, leaving only the one in the
             // other language.
             FreshAnalyses::forget(FreshAnalyses::mark());
             FreshAnalyses::keep(path, digest, other, TagWeightBox::shared().snapshot(), marked());
         }},
        {"other tag weights",
         [] {
             TagWeightSnapshot s = TagWeightSnapshot::defaultValue();
             s.minOccurrences = 1;
             TagWeightBox::shared().update(s);
         }},
        {"forgotten", [] { FreshAnalyses::forget(FreshAnalyses::mark()); }},
        {"the shortcut off", [] { Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::freshAnalyses); }},
    };
    for (const auto& [label, change] : cases) {
        // The first case leaves "y" in the file and in the expected text, so both are set back for
        // every case.
        ASSERT_TRUE(Fixtures::writeFile(path, kBytes));
        fresh.extractedText = QStringLiteral("x");
        keepMarked(digest);
        change();
        EXPECT_EQ(FreshAnalyses::of(path).extractedText, fresh.extractedText) << label;
        // Called by hand so that changed weights, a switched-off shortcut or a kept analysis do
        // not reach the next case.
        TearDown();
    }
}

TEST_F(FreshAnalysesTest, OnlyAnUntaggedAnalysisOfTheBytesNamedIsKept)
{
    keepMarked(Sha256::hex("other bytes"));
    EXPECT_EQ(FreshAnalyses::of(path).extractedText, QStringLiteral("x"));
    AutoTagger::Analysis tagged = marked();
    tagged.tags = {QStringLiteral("harbour")};
    keepMarked(digest, tagged);
    EXPECT_EQ(FreshAnalyses::of(path).extractedText, QStringLiteral("x"));
    // Having no tags is not enough: an analysis with vision terms still pending is not served
    // either.
    AutoTagger::Analysis waiting = marked();
    waiting.pendingVisionTerms = {QStringLiteral("boat")};
    keepMarked(digest, waiting);
    EXPECT_EQ(FreshAnalyses::of(path).extractedText, QStringLiteral("x"));
}

TEST_F(FreshAnalysesTest, ForgettingKeepsWhatCameLater)
{
    keepMarked(digest);
    // Taken between the two keeps, so forgetting up to it drops the first and spares the second,
    // although both files hold the same bytes.
    const quint64 mark = FreshAnalyses::mark();
    const QString later = home.file("vault/2024/05/2d711642_later.txt");
    ASSERT_TRUE(Fixtures::writeFile(later, kBytes));
    FreshAnalyses::keep(later, digest, LanguageStore::shared().language(), TagWeightBox::shared().snapshot(), marked());
    FreshAnalyses::forget(mark);
    EXPECT_EQ(FreshAnalyses::of(path).extractedText, QStringLiteral("x"));
    EXPECT_EQ(FreshAnalyses::of(later).extractedText, QStringLiteral("kept"));
}

}  // namespace
