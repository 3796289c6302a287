/*
 * Covers the way from a picture to its tags: cleaning labels, translating them, adding words for
 * faces and animals, and joining recognised lines of text. Most tagging tests script the answers
 * of the vision layer, so they depend on rules and not on a model. The detector tests run on real
 * photographs instead and compare pairs of routes, AVX2 against plain and built-in model against
 * unpacked, for exactly equal results. They count what they compared, because two empty results
 * would agree as well.
 */
#include "foundation/Defaults.h"
#include "foundation/Shortcuts.h"
#include "platform/FaceDetector.h"
#include "tagging/AutoTaggerVisionTags.h"

#include "Fixtures.h"
#include "QtPrinters.h"
#include "SampleFaces.h"
#include "ScriptedVision.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace FaceDetector {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Window.
// Scores are printed in hexadecimal because the tests compare them exactly, and rounded decimals
// could show two different scores as the same. The stream is set back afterwards.
void PrintTo(const Window& w, std::ostream* os)
{
    *os << '[' << w.rect.left() << ' ' << w.rect.top() << ' ' << w.rect.right() << ' ' << w.rect.bottom() << ' '
        << std::hexfloat << w.score << std::defaultfloat << ']';
}
}  // namespace FaceDetector

namespace {

using AutoTagger::VisionTags;
using Classification = VisionRequests::Classification;

// File names are appended directly, so the folder must end in a slash. The constants are
// initialised from top to bottom, so this one has to stay ahead of those built from it.
const QString kSamples = SampleFaces::folder();
const QString kPortrait = kSamples + QStringLiteral("Tom_Cruise_avp_2014_4.jpg");
const QString kGroup = kSamples + QStringLiteral("2009_004587.jpg");
const QString kDogs = kSamples + QStringLiteral("dogs.jpg");
const QString kCrowd = kSamples + QStringLiteral("2007_007763.jpg");  // seven faces of about 40 px

// One flat colour is enough where the answers are scripted; the detector test also uses it as a
// picture without faces.
QImage picture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

class ImageTaggingTest : public TempHomeTest {
protected:
    VisionTags tags(AppLanguage lang) const { return AutoTagger::tagsFromVision(picture(), lang, vision); }

    // Keeps its settings between calls within one test, so a test that asks twice must reset
    // whatever should no longer count. Each test starts with a new one.
    ScriptedVision vision;
};

TEST(EnglishLabel, CleansIdentifiers)
{
    // Underscores become spaces and the last non-empty piece between commas wins, so "structure,,
    // building ," gives "building". The result needs 2 to 24 characters and at least one letter:
    // "2d" passes while "123" and "x" do not, and 24 letters pass where 25 fail.
    const QList<QPair<QString, std::optional<QString>>> cases{
        {"coffee_cup", QStringLiteral("coffee cup")},
        {"structure, building", QStringLiteral("building")},
        {"structure,, building ,", QStringLiteral("building")},
        {",,", std::nullopt},  // no piece left: the identifier itself, which has no letter
        {"x", std::nullopt},
        {"a_very_long_label_beyond_limits", std::nullopt},
        {"123", std::nullopt},
        {"2d", QStringLiteral("2d")},
        {QString(24, QLatin1Char('a')), QString(24, QLatin1Char('a'))},
        {QString(25, QLatin1Char('a')), std::nullopt},
    };
    for (const auto& [identifier, expected] : cases)
        EXPECT_EQ(AutoTagger::englishLabel(identifier), expected) << identifier.toStdString();
}

TEST_F(ImageTaggingTest, AFileThatIsNoPictureGivesNothing)
{
    ASSERT_TRUE(Fixtures::writeFile(home.file("fake.jpg"), "not a picture"));
    // Faces and text are scripted on purpose: were the unreadable file passed on to the requests,
    // they would show up in the result.
    vision.faces = 2;
    vision.lines = {"text"};
    EXPECT_EQ(AutoTagger::tagsFromVision(home.file("fake.jpg"), AppLanguage::en, vision), VisionTags{});
    EXPECT_EQ(AutoTagger::tagsFromVision(home.file("missing.jpg"), AppLanguage::en, vision), VisionTags{});
}

TEST_F(ImageTaggingTest, LabelsInTheInterfaceLanguage)
{
    // The third field of the result collects labels without a translation. "volcano" has none in
    // Japanese and lands there, while in English nothing needs translating and the field stays
    // empty.
    vision.classifications = {{"coffee_cup", 0.9}, {"volcano", 0.8}, {"car", 0.7}, {"automobile", 0.6}};
    EXPECT_EQ(tags(AppLanguage::en), (VisionTags{{"coffee cup", "volcano", "car", "automobile"}, {}, {}}));
    // Synonyms give the same text twice; the ranking merges them later.
    EXPECT_EQ(tags(AppLanguage::ja), (VisionTags{{"コーヒーカップ", "車", "車"}, {}, {"volcano"}}));

    // A translation stored under the language's own key takes effect on the next call and puts the
    // label back in its ranked place. German has its own key, so "volcano" is still reported
    // there.
    Defaults::shared().setValue("autotagger.visionTranslations.ja", QJsonObject{{"volcano", "火山"}});
    EXPECT_EQ(tags(AppLanguage::ja), (VisionTags{{"コーヒーカップ", "火山", "車", "車"}, {}, {}}));
    EXPECT_EQ(tags(AppLanguage::de), (VisionTags{{"Kaffeetasse", "Auto", "Auto"}, {}, {"volcano"}}));
}

TEST_F(ImageTaggingTest, ClassificationThresholdAndCount)
{
    // The threshold is inclusive: 0.12 is kept and 0.119 is dropped.
    vision.classifications = {{"dog", 0.12}, {"cat", 0.119}};
    EXPECT_EQ(tags(AppLanguage::en).labels, QStringList{"dog"});

    vision.classifications.clear();
    QStringList expected;
    // Eleven labels pass the threshold and the first ten, "label a" to "label j", are kept in the
    // order given, although their confidences alternate between 0.12 and 0.5. If "faint" took up a
    // place after the fifth, "label j" would be missing.
    for (int i = 0; i < 11; ++i) {
        const QString label = QStringLiteral("label ") + QChar(u'a' + i);
        vision.classifications.append({label, i % 2 ? 0.5 : 0.12});
        if (i < 10) expected.append(label);
        if (i == 4) vision.classifications.append({QStringLiteral("faint"), 0.05});  // not counted
    }
    EXPECT_EQ(tags(AppLanguage::en).labels, expected);
}

TEST_F(ImageTaggingTest, FacesAndAnimals)
{
    // Two faces still give a single tag.
    vision.faces = 2;
    EXPECT_EQ(tags(AppLanguage::en).labels, QStringList{"Person"});
    EXPECT_EQ(tags(AppLanguage::ja).labels, QStringList{"人物"});

    vision.faces = 0;
    // Each entry lists the names for one animal. The first name wins, so "lynx" is not used, and
    // an entry without names gives nothing. "_" has no letter and becomes the general word for an
    // animal, and the horse, which would be a fourth label, is left out.
    vision.animals = {{{"dog"}}, {{}}, {{"cat", "lynx"}}, {{"_"}}, {{"horse"}}};
    EXPECT_EQ(tags(AppLanguage::en).labels, (QStringList{"dog", "cat", "Animal"}));
    EXPECT_EQ(tags(AppLanguage::fr).labels, (QStringList{"Chien", "Chat", "Animal"}));
    EXPECT_EQ(tags(AppLanguage::zhHans).labels, (QStringList{"狗", "猫", "动物"}));
}

TEST_F(ImageTaggingTest, RecognisedLinesAndFailures)
{
    vision.lines = {"Harbour Café", "Open daily", "8–18"};
    EXPECT_EQ(tags(AppLanguage::en).text, QStringLiteral("Harbour Café\nOpen daily\n8–18"));

    vision.classifications = {{"boat", 0.9}};
    vision.faces = 1;
    vision.animals = {{{"dog"}}};
    // The failures are switched on while "boat" and the text lines are still scripted, so they can
    // only be missing because their requests failed. The person and the dog must come through
    // regardless.
    vision.failClassify = true;
    vision.failText = true;
    EXPECT_EQ(tags(AppLanguage::en), (VisionTags{{"Person", "dog"}, {}, {}}));
    vision.failClassify = false;
    vision.failFaces = true;
    vision.failAnimals = true;
    vision.failText = false;
    EXPECT_EQ(tags(AppLanguage::en), (VisionTags{{"boat"}, QStringLiteral("Harbour Café\nOpen daily\n8–18"), {}}));
}

TEST(FaceDetector, FindsFacesInPhotographs)
{
    // A missing photo would load as a null image, which gives an empty list, so the check for no
    // faces in the dog picture would pass without its file.
    for (const QString& path : {kPortrait, kGroup, kDogs, kCrowd})
        ASSERT_TRUE(QFile::exists(path)) << SampleFaces::missing(path);
    EXPECT_EQ(FaceDetector::faces(QImage(kPortrait)).size(), 1);
    EXPECT_EQ(FaceDetector::faces(QImage(kGroup)).size(), 2);
    EXPECT_TRUE(FaceDetector::faces(QImage(kDogs)).isEmpty());
    EXPECT_TRUE(FaceDetector::faces(picture()).isEmpty());
    EXPECT_TRUE(FaceDetector::faces(QImage()).isEmpty());

    // Faces below the detector's 80-pixel window are found enlarged, once the picture's own size
    // showed none: the crowd's small faces, and the portrait in a picture narrower than the window.
    EXPECT_FALSE(FaceDetector::faces(QImage(kCrowd)).isEmpty());
    const QImage small = QImage(kPortrait).scaledToWidth(140, Qt::SmoothTransformation);
    EXPECT_EQ(FaceDetector::faces(small).size(), 1);
    const QImage tiny = QImage(kPortrait).scaledToWidth(70, Qt::SmoothTransformation);
    EXPECT_EQ(FaceDetector::faces(tiny).size(), 1);
}

// The AVX2 build must find what the plain one finds, score for score. Below the model's threshold
// (-1.5) each picture gives dozens of windows, so their scores are compared by the hundred; the
// widths are odd so that the vector loops end in every kind of remainder.
TEST(FaceDetector, TheAvx2BuildScoresEveryWindowAsThePlainBuildDoes)
{
    if (!FaceDetector::hasWideBuild()) GTEST_SKIP() << "this processor has no AVX2";
    const QStringList photos = QDir(kSamples).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    ASSERT_GE(photos.size(), 12) << SampleFaces::missing(kSamples + QStringLiteral("*.jpg"));
    QList<QImage> pictures;
    for (const QString& name : photos) {
        const QImage photo(kSamples + name);
        // The list grows between these two lines, so the widths keep changing: 301 and 136 for the
        // first photo, 353 and 150 for the second.
        pictures << photo.scaledToWidth(301 + 26 * static_cast<int>(pictures.size()), Qt::SmoothTransformation);
        pictures << photo.scaledToWidth(129 + 7 * static_cast<int>(pictures.size()), Qt::SmoothTransformation);
    }
    // A computed pattern adds hard edges at known places: red, for instance, falls from 255 to 0
    // at x = 243.
    QImage bands(643, 481, QImage::Format_RGB32);
    for (int y = 0; y < bands.height(); ++y)
        for (int x = 0; x < bands.width(); ++x) bands.setPixel(x, y, qRgb((x + 13) % 256, (y * 2 + 7) % 256, ((x + y) / 4) % 256));
    pictures << bands;
    qsizetype compared = 0;
    for (const QImage& picture : pictures) {
        for (const bool enlarged : {false, true}) {
            // The last argument picks the build. Both lists are compared whole and without
            // tolerance, so order, rectangles and scores must all agree.
            const QList<FaceDetector::Window> plain = FaceDetector::windows(picture, enlarged, -1.5, false);
            EXPECT_EQ(FaceDetector::windows(picture, enlarged, -1.5, true), plain) << picture.width() << " px, enlarged " << enlarged;
            compared += plain.size();
        }
    }
    // Guards against a test that passes because both builds found nothing.
    EXPECT_GT(compared, 500);
}

// The AVX2 build resizes the pyramids' levels with a loop of its own: every pixel must come out as
// dlib's resize makes it, down by the pyramid's step, up to twice the size, and at odd and tiny
// sizes where dlib's vector loop ends early or never starts.
TEST(FaceDetector, TheAvx2BuildResizesAsDlibDoes)
{
    if (!FaceDetector::hasWideBuild()) GTEST_SKIP() << "this processor has no AVX2";
    ASSERT_TRUE(QFile::exists(kGroup)) << SampleFaces::missing(kGroup);
    QList<QImage> pictures{QImage(kGroup), QImage(kCrowd).scaledToWidth(333, Qt::SmoothTransformation)};
    QImage bands(643, 481, QImage::Format_RGB32);
    for (int y = 0; y < bands.height(); ++y)
        for (int x = 0; x < bands.width(); ++x) bands.setPixel(x, y, qRgb((x * 7) % 256, (y * 3 + x) % 256, ((x ^ y) * 5) % 256));
    pictures << bands << bands.copy(0, 0, 1, 1) << bands.copy(0, 0, 3, 2) << bands.copy(5, 5, 17, 9);
    int compared = 0;
    for (const QImage& picture : pictures) {
        const int w = picture.width();
        const int h = picture.height();
        // Divisions are in whole numbers: 643 x 481 shrinks to 535 x 400, and the 1 x 1 crop to 0
        // x 0, so both builds must also agree on an empty target. The other divided or reduced
        // sides are held at 1 or more.
        const QList<QSize> sizes{QSize((5 * w) / 6, (5 * h) / 6), QSize(2 * w, 2 * h), QSize(w, h), QSize(1, 1),
                                 QSize(std::max(1, w - 3), h + 5), QSize(w + 9, std::max(1, h / 3)), QSize(11, 7)};
        for (const QSize& size : sizes) {
            EXPECT_EQ(FaceDetector::pyramidResized(picture, size, true), FaceDetector::pyramidResized(picture, size, false))
                << w << "x" << h << " to " << size.width() << "x" << size.height();
            ++compared;
        }
    }
    // Six pictures times seven sizes; a change to either list has to be followed here.
    EXPECT_EQ(compared, 42);
}

// The model compiled into the program is dlib's own: the same bytes, so the same windows with the
// same scores, whichever of the two the detector reads.
TEST(FaceDetector, TheBuiltInModelIsTheOneDlibUnpacks)
{
    EXPECT_TRUE(FaceDetector::builtModelMatchesDlib());
    ASSERT_TRUE(QFile::exists(kGroup)) << SampleFaces::missing(kGroup);
    qsizetype compared = 0;
    for (const QString& path : {kGroup, kCrowd, kDogs}) {
        const QImage photo(path);
        for (const bool enlarged : {false, true}) {
            // Leaving out this one shortcut makes the detector read the model dlib unpacks. The
            // setting is shared by the whole program, so it goes back to all before the
            // comparison, which also leaves later tests with every shortcut on.
            Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::builtFaceModel);
            const QList<FaceDetector::Window> unpacked = FaceDetector::windows(photo, enlarged, -1.5, false);
            const QList<QRect> unpackedFaces = FaceDetector::faces(photo);
            Shortcuts::setEnabled(Shortcuts::all);
            EXPECT_EQ(FaceDetector::windows(photo, enlarged, -1.5, false), unpacked) << path.toStdString();
            EXPECT_EQ(FaceDetector::faces(photo), unpackedFaces) << path.toStdString();
            compared += unpacked.size();
        }
    }
    EXPECT_GT(compared, 50);
}

TEST_F(ImageTaggingTest, TheSystemLayerSeesAFace)
{
    ASSERT_TRUE(QFile::exists(kPortrait)) << SampleFaces::missing(kPortrait);
    // No scripted vision is passed, so the real layer answers. For the dog photo the labels stay
    // empty: it names neither a person nor an animal there.
    EXPECT_EQ(AutoTagger::tagsFromVision(kPortrait, AppLanguage::en).labels, QStringList{"Person"});
    EXPECT_EQ(AutoTagger::tagsFromVision(kPortrait, AppLanguage::ko).labels, QStringList{"사람"});
    EXPECT_EQ(AutoTagger::tagsFromVision(kDogs, AppLanguage::en).labels, QStringList());
}

}  // namespace
