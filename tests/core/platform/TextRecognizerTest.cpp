/*
 * Renders known text into images, reads it back through TextRecognizer and compares, either
 * exactly or by a character accuracy that ignores white space. Other tests cover how language
 * identifiers map to packs, which languages may be read, and images without text. A further group
 * checks that keeping engines changes no result, by comparing against readings made with reuse
 * switched off, one after another and from several threads. Reuse and the idle life are set
 * through static calls and outlast a test, so each test that changes them sets them back for the
 * next.
 */
#include "platform/TextRecognizer.h"

#include "foundation/Shortcuts.h"

#include "Fixtures.h"
#include "QtPrinters.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <latch>
#include <thread>
#include <vector>

namespace {

// Characters without white space: recognisers differ in how they space CJK text.
std::u32string ink(const QString& s)
{
    // UTF-32 makes a character outside the basic plane count once, where UTF-16 would count its
    // two surrogates.
    std::u32string out;
    for (const char32_t c : s.toUcs4())
        if (!QChar::isSpace(c)) out.push_back(c);
    return out;
}

// 1 - edit distance / length of the truth, over the characters without white space.
double characterAccuracy(const QString& truth, const QString& read)
{
    const std::u32string a = ink(truth);
    const std::u32string b = ink(read);
    // Edit distance with a single row kept: before round i, row[j] is the distance between the
    // first i - 1 characters of the truth and the first j read. The starting row is 0, 1, 2 and so
    // on, the cost of inserting j characters.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old value is saved before it is overwritten, since the next column needs it as
            // its diagonal.
            const size_t above = row[j];
            // The cheapest of a missing character, an extra one, and a match or replacement.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    // Truth "abcd" read as "abxd" has distance 1 and scores 0.75. The maximum with 1 avoids
    // dividing by zero for an empty truth. The score falls below zero when far more was read than
    // was there.
    return 1.0 - static_cast<double>(row[b.size()]) / static_cast<double>(std::max<size_t>(1, a.size()));
}

const QStringList kAllLanguages{QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("en-US"),
                                QStringLiteral("ja-JP"), QStringLiteral("ko-KR")};

TEST(TextRecognizer, InstalledPacksAreSupportedLanguages)
{
    const QStringList supported = TextRecognizer::supportedLanguages();
    for (const QString& language : kAllLanguages) EXPECT_TRUE(supported.contains(language)) << language.toStdString();
    // English comes first in the supported list, whatever its place in the list above.
    EXPECT_EQ(supported.first(), QStringLiteral("en-US"));
}

// Letter case does not matter, an underscore works like a hyphen, and an unlisted region falls
// back to its language. Chinese needs more care: Hant, TW and HK lead to the traditional pack, a
// bare "zh" to the simplified one. An unknown language gives an empty name.
TEST(TextRecognizer, IdentifiersNameTheirPacks)
{
    struct Case {
        const char* identifier;
        const char* pack;
    };
    const Case cases[] = {
        {"en-US", "eng"},    {"EN-gb", "eng"},     {"zh-Hans", "chi_sim"}, {"zh-CN", "chi_sim"}, {"zh", "chi_sim"},
        {"zh-Hant", "chi_tra"}, {"zh_TW", "chi_tra"}, {"zh-HK", "chi_tra"}, {"ja-JP", "jpn"},     {"ja", "jpn"},
        {"ko-KR", "kor"},    {"es-MX", "spa"},     {"pt-PT", "por"},       {"nb-NO", "nor"},     {"xx-YY", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextRecognizer::packFor(QString::fromLatin1(c.identifier)), QString::fromLatin1(c.pack)) << c.identifier;
}

// Rendered text in each language is read back with every language allowed, as the tagger and the
// PDF reader ask: the recognizer has to find the language itself.
TEST(TextRecognizer, ReadsRenderedTextInFiveLanguages)
{
    // `language` only labels the output. It is not passed to the recognizer, which gets the full
    // list each time.
    struct Sample {
        const char* language;
        const char* family;
        QString text;
    };
    const Sample samples[] = {
        {"en", "DejaVu Sans",
         QStringLiteral("Annual Budget Review\nThe committee met on Tuesday to discuss the budget.\n"
                        "Most departments asked for modest increases.")},
        {"zh-Hans", "Noto Sans CJK SC",
         QStringLiteral("年度预算审查\n委员会于星期二开会讨论明年的预算草案。\n大多数部门只要求小幅增加经费。")},
        {"zh-Hant", "Noto Sans CJK TC",
         QStringLiteral("年度預算審查\n委員會於星期二開會討論明年的預算草案。\n大多數部門只要求小幅增加經費。")},
        {"ja", "Noto Sans CJK JP",
         QStringLiteral("年間予算の見直し\n委員会は火曜日に集まり、来年度の予算案について話し合った。\n"
                        "図書館はコンピューターを交換するための資金を申請した。")},
        {"ko", "Noto Sans CJK KR",
         QStringLiteral("연간 예산 검토\n위원회는 화요일에 모여 내년 예산안을 논의했다.\n대부분의 부서는 소폭 증액을 요청했다.")},
    };
    for (const Sample& sample : samples) {
        const QImage image = Fixtures::renderText(sample.text, 32, QString::fromLatin1(sample.family));
        const QString read = TextRecognizer::recognize(image, kAllLanguages);
        const double accuracy = characterAccuracy(sample.text, read);
        std::printf("[ accuracy ] %-8s %.3f\n", sample.language, accuracy);
        // At 0.9, a text of 50 characters may have up to five wrong, missing or extra ones.
        EXPECT_GE(accuracy, 0.9) << sample.language << ": " << read.toStdString();
    }
}

// Engines are kept and handed out again: a kept engine reads what a freshly loaded one reads, also
// after it read another script or another page layout.
TEST(TextRecognizer, AKeptEngineReadsAsAFreshOne)
{
    const QList<QImage> images{
        Fixtures::renderText(QStringLiteral("Harbour timetable\nFerries leave every hour"), 32, QStringLiteral("DejaVu Sans")),
        Fixtures::renderText(QStringLiteral("年間予算の見直し\n委員会は火曜日に集まった。"), 32, QStringLiteral("Noto Sans CJK JP")),
        Fixtures::renderText(QStringLiteral("Invoice 2041\nTotal due in thirty days"), 40, QStringLiteral("DejaVu Serif")),
    };
    const auto readAll = [&] {
        QStringList out;
        // The second pass matters: the first image is then read again after Japanese and after
        // another font, when a kept engine could carry something over.
        for (int pass = 0; pass < 2; ++pass)
            for (const QImage& image : images) out.append(TextRecognizer::recognize(image, kAllLanguages));
        return out;
    };
    // Clears just the reuse bit, so the other shortcuts stay on and reuse is the one difference
    // between the two runs.
    Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::engineReuse);
    const QStringList fresh = readAll();
    Shortcuts::setEnabled(Shortcuts::all);
    const QStringList kept = readAll();
    // Without this, two runs that both read nothing would compare equal and pass.
    EXPECT_FALSE(fresh.first().isEmpty());
    EXPECT_EQ(kept, fresh);
}

// An engine nothing has asked for in a while is unloaded, and the next reading loads one again
// and reads as before.
TEST(TextRecognizer, IdleEnginesAreUnloadedAndLoadedAgain)
{
    const QImage image = Fixtures::renderText(QStringLiteral("Harbour timetable"), 32, QStringLiteral("DejaVu Sans"));
    const QStringList english{QStringLiteral("en-US")};
    // Set before the first reading, so the engine that reading leaves behind is soon due for
    // unloading.
    TextRecognizer::setIdleEngineLife(std::chrono::milliseconds(100));
    const QString first = TextRecognizer::recognize(image, english);
    EXPECT_EQ(first, QStringLiteral("Harbour timetable"));
    // Unloading happens in its own time, so the test polls every 20 ms and gives up after ten
    // seconds instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TextRecognizer::idleEngines() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(TextRecognizer::idleEngines(), 0);
    // The longer life keeps the next engine from being unloaded before it is counted. The count
    // was zero, so one reading must leave exactly one idle engine.
    TextRecognizer::setIdleEngineLife(std::chrono::seconds(30));
    EXPECT_EQ(TextRecognizer::recognize(image, english), first);
    EXPECT_EQ(TextRecognizer::idleEngines(), 1);
}

// Smooth colour bands, as in a photograph without text.
QImage bands()
{
    // Each channel follows the position: pixel (0, 0) is 13, 7, 0. Red wraps round to 0 at x = 243
    // and green to 1 at y = 125, so the picture has a few hard edges as well.
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb((x + 13) % 256, (y * 2 + 7) % 256, ((x + y) / 4) % 256));
    return image;
}

// Readings that start together share the engines as they are loaded and come back: each reads
// what it reads alone, with fresh engines.
TEST(TextRecognizer, ReadingsThatStartTogetherReadAsAloneWithFreshEngines)
{
    const QList<QImage> images{
        Fixtures::renderText(QStringLiteral("Harbour timetable\nFerries leave every hour"), 32, QStringLiteral("DejaVu Sans")),
        Fixtures::renderText(QStringLiteral("年度预算审查\n委员会于星期二开会。"), 32, QStringLiteral("Noto Sans CJK SC")),
        Fixtures::renderText(QStringLiteral("연간 예산 검토\n위원회는 화요일에 모였다."), 32, QStringLiteral("Noto Sans CJK KR")),
        bands(),
    };
    // The reference readings are made one at a time without reuse, then reuse is switched on for
    // the threads.
    Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::engineReuse);
    QStringList alone;
    for (const QImage& image : images) alone.append(TextRecognizer::recognize(image, kAllLanguages));
    Shortcuts::setEnabled(Shortcuts::all);
    EXPECT_FALSE(alone.first().isEmpty());

    constexpr int kThreads = 8;
    // All elements exist before the threads start and each thread appends only to its own, so the
    // vector needs no lock.
    std::vector<QStringList> together(kThreads);
    // Holds the threads until all eight have arrived, so that their first requests for engines
    // fall together.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread starts at a different place: thread 1 reads images 1, 2, 3, 0. With
            // eight threads and four images, each image is the first for two threads.
            for (qsizetype i = 0; i < images.size(); ++i)
                together[t].append(TextRecognizer::recognize(images[(i + t) % images.size()], kAllLanguages));
        });
    }
    // The results may be read only after every thread has ended.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (qsizetype i = 0; i < images.size(); ++i)
            EXPECT_EQ(together[t][i], alone[(i + t) % images.size()]) << "thread " << t << ", image " << (i + t) % images.size();
}

// The comparison is exact, so an extra line feed at the end or a space before a break would fail.
TEST(TextRecognizer, LinesAreJoinedByLineFeeds)
{
    const QString text = QStringLiteral("First line of text\nSecond line of text\nThird line of text");
    const QImage image = Fixtures::renderText(text, 36, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(TextRecognizer::recognize(image, kAllLanguages), text);
}

// A null image, an empty page and a plain ellipse all give an empty string, even with every
// language allowed.
TEST(TextRecognizer, NothingToReadGivesEmptyText)
{
    EXPECT_EQ(TextRecognizer::recognize(QImage(), kAllLanguages), QString());
    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(TextRecognizer::recognize(blank, kAllLanguages), QString());
    // Smooth shapes are no text either.
    QImage shapes(640, 480, QImage::Format_RGB32);
    shapes.fill(QColor(90, 140, 200));
    QPainter painter(&shapes);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(240, 200, 60));
    painter.drawEllipse(QPoint(320, 240), 150, 150);
    // Painting has to be finished before the image is handed on.
    painter.end();
    EXPECT_EQ(TextRecognizer::recognize(shapes, kAllLanguages), QString());
}

// An empty list and a list without a usable language are opposite cases: the first allows
// everything, the second nothing, with no fallback to English.
TEST(TextRecognizer, OnlyTheAllowedLanguagesRead)
{
    const QImage image = Fixtures::renderText(QStringLiteral("Quarterly report"), 40, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(TextRecognizer::recognize(image, {QStringLiteral("en-US")}), QStringLiteral("Quarterly report"));
    // No allowed language is installed: nothing is read.
    EXPECT_EQ(TextRecognizer::recognize(image, {QStringLiteral("xx-YY")}), QString());
    // No language given: every installed one is allowed.
    EXPECT_EQ(TextRecognizer::recognize(image, {}), QStringLiteral("Quarterly report"));
}

// Every pixel here is black and only the alpha differs. If alpha were dropped, the image would be
// one black area with nothing to read.
TEST(TextRecognizer, TransparentBackgroundIsPaper)
{
    const QImage opaque = Fixtures::renderText(QStringLiteral("Invoice total"), 40, QStringLiteral("DejaVu Sans"));
    // Black ink on a fully transparent background.
    QImage transparent(opaque.size(), QImage::Format_ARGB32);
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x) {
            // Darkness becomes alpha: white paper (255) gives 0, black ink gives 255, and a grey
            // edge of 200 gives 55, so the smoothed outlines survive.
            const int darkness = 255 - qGray(opaque.pixel(x, y));
            transparent.setPixel(x, y, qRgba(0, 0, 0, darkness));
        }
    EXPECT_EQ(TextRecognizer::recognize(transparent, {QStringLiteral("en-US")}), QStringLiteral("Invoice total"));
}

}  // namespace
