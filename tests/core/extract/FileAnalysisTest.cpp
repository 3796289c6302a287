/*
 * Runs AutoTagger::analyze on files made in the fixture's home folder and checks tags, extracted
 * text, language and the vision terms still waiting for a translation. Recognition comes either
 * from VisionRequests::system() or from a ScriptedVision whose answers a test sets beforehand.
 * Results also depend on the weights in the shared TagWeightBox, so the fixture puts the defaults
 * back around each test.
 */
#include "extract/AutoTaggerAnalysis.h"
#include "tagging/TagWeightBox.h"

#include "Fixtures.h"
#include "QtPrinters.h"
#include "SampleFaces.h"
#include "../tagging/ScriptedVision.h"
#include "TempHome.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using AutoTagger::Analysis;
using AutoTagger::analyze;

// A photograph with one face.
const QString kPortrait = SampleFaces::path("Tom_Cruise_avp_2014_4.jpg");

class FileAnalysisTest : public TempHomeTest {
protected:
    // The weight box is shared by the whole process. Resetting it here as well as in TearDown
    // keeps a raised minimum from reaching another test, whatever order they run in.
    void SetUp() override { TagWeightBox::shared().update(TagWeightSnapshot::defaultValue()); }
    void TearDown() override { TagWeightBox::shared().update(TagWeightSnapshot::defaultValue()); }

    // Starts from the defaults, not from the current snapshot, so the minimum is the only value
    // that differs. It has to be called before analyze().
    void setMinOccurrences(int n)
    {
        TagWeightSnapshot s = TagWeightSnapshot::defaultValue();
        s.minOccurrences = n;
        TagWeightBox::shared().update(s);
    }

    // The portrait re-encoded with the given keywords.
    QString portrait(const QString& name, const QStringList& keywords)
    {
        // Checked first because QImage turns a missing file into a null image, and the failure
        // after that would not say which sample is absent.
        EXPECT_TRUE(QFile::exists(kPortrait)) << SampleFaces::missing(kPortrait);
        const QString path = home.file(name);
        EXPECT_TRUE(Fixtures::makeJpeg(path, QImage(kPortrait), Fixtures::ImageMeta{{}, {}, keywords, {}}));
        return path;
    }

    // Carries no keywords, so whatever tags it gets must come from the vision argument.
    QString plainPicture(const QString& name)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(Fixtures::makeJpeg(path, 80, 60));
        return path;
    }

    // The body is a single full stop, so tags can come only from the title or the file name.
    // Calling it again with the same name overwrites the page, so each page has to be analysed
    // before the next is written.
    QString html(const QString& name, const QString& title)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(Fixtures::writeFile(
            path, (QStringLiteral("<html><head><title>") + title + QStringLiteral("</title></head><body><p>.</p></body></html>"))
                      .toUtf8()));
        return path;
    }

    // New for each test. Left as it is, it stands for a classifier that ran and named nothing.
    ScriptedVision vision;
};

TEST_F(FileAnalysisTest, AKeywordOutranksALabel)
{
    const QString path = portrait("holiday.jpg", {"Holiday"});
    const Analysis en = analyze(path, AppLanguage::en, VisionRequests::system());
    // Lists are compared in order, so the keyword has to come before the label.
    EXPECT_EQ(en.tags, (QStringList{"Holiday", "Person"}));
    EXPECT_TRUE(en.pendingVisionTerms.isEmpty());
    // The keyword stays as it was written; only the label follows the language.
    EXPECT_EQ(analyze(path, AppLanguage::ja, VisionRequests::system()).tags, (QStringList{"Holiday", "人物"}));
}

TEST_F(FileAnalysisTest, APhotoOfAFaceGetsPerson)
{
    const QString path = portrait("face.jpg", {});
    EXPECT_EQ(analyze(path, AppLanguage::en, VisionRequests::system()).tags, QStringList{"Person"});
    EXPECT_EQ(analyze(path, AppLanguage::de, VisionRequests::system()).tags, QStringList{"Person"});
    EXPECT_EQ(analyze(path, AppLanguage::zhHant, VisionRequests::system()).tags, QStringList{"人物"});
}

TEST_F(FileAnalysisTest, NothingRecognisedGivesNoTagsWithoutAClassifier)
{
    ASSERT_TRUE(Fixtures::writeFile(home.file("broken.jpg"), "not a picture"));
    // A picture with nothing in it and a file that cannot be decoded end the same way, with every
    // field at its default.
    for (const QString& path : {plainPicture("plain.jpg"), home.file("broken.jpg")}) {
        EXPECT_EQ(analyze(path, AppLanguage::en, VisionRequests::system()), Analysis{}) << path.toStdString();
    }

    // A classifier that looked and named nothing: the picture is taken for one of people.
    EXPECT_EQ(analyze(home.file("broken.jpg"), AppLanguage::en, vision).tags, QStringList{"Person"});
    EXPECT_EQ(analyze(plainPicture("plain2.jpg"), AppLanguage::ja, vision).tags, QStringList{"人物"});
}

TEST_F(FileAnalysisTest, AnUnknownLabelWaitsForItsTranslation)
{
    // "volcano" has no ready Japanese word, so it is held back from the tags and reported as
    // pending. For English the label can be used as it stands, and nothing is left to wait for.
    vision.classifications = {{"volcano", 0.8}};
    const QString path = plainPicture("volcano.jpg");
    const Analysis ja = analyze(path, AppLanguage::ja, vision);
    EXPECT_TRUE(ja.tags.isEmpty());
    EXPECT_EQ(ja.pendingVisionTerms, QStringList{"volcano"});
    const Analysis en = analyze(path, AppLanguage::en, vision);
    EXPECT_EQ(en.tags, QStringList{"volcano"});
    EXPECT_TRUE(en.pendingVisionTerms.isEmpty());
}

TEST_F(FileAnalysisTest, TextInAPictureIsMinedAndKept)
{
    // Lines are joined with line breaks and only the outer blanks are trimmed. "harbour" appears
    // once in each of the three lines, in both spellings of its first letter, so the tag is looked
    // up without regard to case.
    vision.lines = {"  The harbour office opens at eight.", "Ferries leave the harbour every hour, all year round.",
                    "Harbour tickets are sold on board.  "};
    const Analysis a = analyze(plainPicture("sign.jpg"), AppLanguage::en, vision);
    EXPECT_EQ(a.extractedText, QStringLiteral("The harbour office opens at eight.\nFerries leave the harbour every hour, all "
                                              "year round.\nHarbour tickets are sold on board."));
    EXPECT_EQ(a.languageCode, QStringLiteral("en"));
    EXPECT_TRUE(a.tags.contains(QStringLiteral("harbour"), Qt::CaseInsensitive)) << a.tags.join(", ").toStdString();
}

TEST_F(FileAnalysisTest, TextInARealPictureIsRecognised)
{
    const QString path = home.file("poster.jpg");
    // The word stands in both lines, so it occurs twice in the text. The checks ask only that it
    // is contained, which leaves room for misread characters elsewhere.
    ASSERT_TRUE(Fixtures::makeJpeg(path, Fixtures::renderText(QStringLiteral("Lighthouse tours\nLighthouse museum"), 56)));
    const Analysis a = analyze(path, AppLanguage::en, VisionRequests::system());
    EXPECT_TRUE(a.extractedText.contains(QStringLiteral("Lighthouse"))) << a.extractedText.toStdString();
    EXPECT_TRUE(a.tags.contains(QStringLiteral("Lighthouse"), Qt::CaseInsensitive)) << a.tags.join(", ").toStdString();
    EXPECT_EQ(a.languageCode, QStringLiteral("en"));
}

TEST_F(FileAnalysisTest, FixedCountsFallBelowAHighMinimum)
{
    // Keyword and face label both make tags under the default minimum, as the tests above show.
    // Their counts are fixed, and below four, so both disappear here.
    setMinOccurrences(4);
    const QString photo = portrait("holiday.jpg", {"Holiday"});
    EXPECT_TRUE(analyze(photo, AppLanguage::en, VisionRequests::system()).tags.isEmpty());

    // A heading too: the name is all that is left.
    EXPECT_EQ(analyze(html("0a1b2c3d_Aurora.html", "Photographer"), AppLanguage::en, vision).tags, QStringList{"Aurora"});

    // A spreadsheet counts everything once.
    ASSERT_TRUE(Fixtures::writeFile(home.file("zoo.csv"), "animal,keeper\nbadger,Miller\n"));
    // "badger" occurs once and still passes a minimum of four, so the minimum does not hold
    // spreadsheet terms back.
    EXPECT_TRUE(analyze(home.file("zoo.csv"), AppLanguage::en, vision).tags.contains(QStringLiteral("badger")));
}

TEST_F(FileAnalysisTest, WhichHeadingsCount)
{
    // Twelve characters make a heading; the title's words in the text count too.
    const Analysis twelve = analyze(html("0a1b2c3d_Aurora.html", "Green Meadow"), AppLanguage::en, vision);
    // "Green Meadow" is 5 + 1 + 6 = 12 characters, just within the limit; the plural below has 13
    // and is no longer a heading.
    EXPECT_TRUE(twelve.tags.contains(QStringLiteral("Green Meadow"))) << twelve.tags.join(", ").toStdString();
    const Analysis thirteen = analyze(html("0a1b2c3d_Aurora.html", "Green Meadows"), AppLanguage::en, vision);
    EXPECT_FALSE(thirteen.tags.contains(QStringLiteral("Green Meadows"))) << thirteen.tags.join(", ").toStdString();

    // Both titles are well under twelve characters, so it is not length that rules them out. With
    // no heading left, the tag comes from the file name.
    for (const QString& title : {QStringLiteral("Sheet1"), QStringLiteral("我的照片")}) {
        const Analysis a = analyze(html("0a1b2c3d_Aurora.html", title), AppLanguage::en, vision);
        EXPECT_EQ(a.tags, QStringList{"Aurora"}) << title.toStdString();
    }
    // "Photographer" also has twelve characters. It is accepted, and the word from the file name
    // is then not used.
    EXPECT_EQ(analyze(html("0a1b2c3d_Aurora.html", "Photographer"), AppLanguage::en, vision).tags,
              QStringList{"Photographer"});
}

TEST_F(FileAnalysisTest, SpreadsheetsTakeTermsSeenOnce)
{
    // The same bytes are stored under two extensions, so any difference in the tags comes from the
    // file type. "fox" occurs once, enough for the sheet but not for the plain text.
    const QByteArray text = "The keeper feeds the fox before noon every day.\n";
    ASSERT_TRUE(Fixtures::writeFile(home.file("animals.csv"), text));
    ASSERT_TRUE(Fixtures::writeFile(home.file("animals.txt"), text));
    const Analysis sheet = analyze(home.file("animals.csv"), AppLanguage::en, vision);
    const Analysis plain = analyze(home.file("animals.txt"), AppLanguage::en, vision);
    EXPECT_TRUE(sheet.tags.contains(QStringLiteral("fox"))) << sheet.tags.join(", ").toStdString();
    EXPECT_FALSE(plain.tags.contains(QStringLiteral("fox"))) << plain.tags.join(", ").toStdString();
    EXPECT_EQ(plain.extractedText, QString::fromUtf8(text).trimmed());
    EXPECT_EQ(plain.languageCode, QStringLiteral("en"));
    EXPECT_TRUE(plain.pendingVisionTerms.isEmpty());
}

TEST_F(FileAnalysisTest, AHashLedNameFallsBackToItsWords)
{
    ASSERT_TRUE(Fixtures::writeFile(home.file("0a1b2c3d_Quarterly-Budget.xyz"), "\x01\x02\x03"));
    ASSERT_TRUE(Fixtures::makeZip(home.file("9f8e7d6c_Quarterly-Budget.zip"), {{"a.bin", "\x01\x02", false, {}, {}}}));
    // Three ways to have no text: an unknown type, an archive holding only a binary, and a file
    // that is not there. The leading hex digits must not show up as a tag.
    for (const QString& name : {QStringLiteral("0a1b2c3d_Quarterly-Budget.xyz"), QStringLiteral("9f8e7d6c_Quarterly-Budget.zip"),
                                QStringLiteral("1234abcd_Quarterly-Budget.pdf")}) {
        const Analysis a = analyze(home.file(name), AppLanguage::en, vision);  // the pdf does not exist
        // Sorted because only the set of words matters here, not their order.
        QStringList sorted = a.tags;
        sorted.sort();
        EXPECT_EQ(sorted, (QStringList{"Budget", "Quarterly"})) << name.toStdString();
        EXPECT_TRUE(a.extractedText.isEmpty());
        EXPECT_EQ(a.languageCode, std::nullopt);
    }
}

}  // namespace
