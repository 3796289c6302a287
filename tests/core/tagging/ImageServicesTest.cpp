#include "tagging/AutoTaggerImage.h"

#include "Fixtures.h"
#include "QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(OcrLanguageHints, PreferredFirstThenTheRest)
{
    const QStringList& preferred = AutoTagger::preferredOcrLanguages();
    ASSERT_EQ(preferred.size(), 32);
    EXPECT_EQ(preferred.first(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(preferred.last(), QStringLiteral("hr-HR"));

    // Nothing reported as supported: the preferred codes as they are.
    EXPECT_EQ(AutoTagger::ocrLanguageHints(QStringList()), preferred);
    // English and French only: both, English first.
    EXPECT_EQ(AutoTagger::ocrLanguageHints({QStringLiteral("fr-FR"), QStringLiteral("en-US")}),
              (QStringList{QStringLiteral("en-US"), QStringLiteral("fr-FR")}));
    // Matched by the first two letters; the system's spelling is kept; unmatched ones come last.
    EXPECT_EQ(AutoTagger::ocrLanguageHints({QStringLiteral("la-VA"), QStringLiteral("en-GB"), QStringLiteral("DE-de")}),
              (QStringList{QStringLiteral("en-GB"), QStringLiteral("DE-de"), QStringLiteral("la-VA")}));
    // For each preferred code the first match decides, even when it was taken: "zh-Hant" finds
    // "zh-Hans" first, so the Traditional identifier only follows among the rest.
    EXPECT_EQ(AutoTagger::ocrLanguageHints({QStringLiteral("en-US"), QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"),
                                            QStringLiteral("ja-JP"), QStringLiteral("ko-KR")}),
              (QStringList{QStringLiteral("zh-Hans"), QStringLiteral("en-US"), QStringLiteral("ja-JP"), QStringLiteral("ko-KR"),
                           QStringLiteral("zh-Hant")}));
    // Duplicates in the system's list appear once.
    EXPECT_EQ(AutoTagger::ocrLanguageHints({QStringLiteral("en-US"), QStringLiteral("EN-us")}), QStringList{QStringLiteral("en-US")});
}

TEST(OcrLanguageHints, TheInstalledPacks)
{
    const QStringList hints = AutoTagger::ocrLanguageHints();
    for (const char* language : {"zh-Hans", "zh-Hant", "en-US", "ja-JP", "ko-KR"})
        EXPECT_TRUE(hints.contains(QString::fromLatin1(language))) << language;
    EXPECT_EQ(hints.first(), QStringLiteral("zh-Hans"));
}

TEST(ImageServices, DecodingForRecognition)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.jpg"));
    ASSERT_TRUE(Fixtures::makeJpeg(big, 4000, 3000));
    const auto image = AutoTagger::cgImage(big);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(1600, 1200));

    const QString text = dir.filePath(QStringLiteral("words.png"));
    ASSERT_TRUE(Fixtures::writeFile(text, "no pixels here"));
    EXPECT_FALSE(AutoTagger::cgImage(text).has_value());
    EXPECT_FALSE(AutoTagger::cgImage(dir.filePath(QStringLiteral("missing.jpg"))).has_value());
}

TEST(ImageServices, RecognisedLinesAreJoinedByLineFeeds)
{
    const QImage image =
        Fixtures::renderText(QStringLiteral("Meeting notes\nBudget approved\nNext review in May"), 40, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(AutoTagger::ocrCGImage(image), QStringLiteral("Meeting notes\nBudget approved\nNext review in May"));
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(AutoTagger::ocrCGImage(blank), QString());
}

}  // namespace
