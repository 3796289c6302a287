/*
 * Checks that Tag::detectLanguage gives the expected language code for sentences, short tags and
 * mixed scripts, and no value for text without letters. Two tables pair a text with its code, and
 * the sentence, tag, hit-rate and thread tests loop over them, so a new row is picked up by the
 * tests that read its table. The later tests also call LanguageRecognizer directly, for the choice
 * between the two Chinese scripts and for lists of guesses with probabilities.
 */
#include "tagging/Tag.h"

#include "platform/LanguageRecognizer.h"

#include <QtConcurrent>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The code must match the detector's answer exactly, script suffix included: "zh-Hans" and
// "zh-Hant" are different answers. Both strings are UTF-8 and go through u() before use.
struct Sample {
    const char* code;
    const char* text;
};

// Sentences of the kind documents hold: these must all be recognised.
const Sample kSentences[] = {
    {"en", "The quarterly report shows that revenue grew faster than expected in the second half of the year."},
    {"en", "Please remember to bring your passport and the printed tickets to the airport tomorrow morning."},
    {"es", "El informe trimestral muestra que los ingresos crecieron más rápido de lo esperado este año."},
    {"es", "Por favor, recuerda traer tu pasaporte y los billetes impresos al aeropuerto mañana."},
    {"pt", "O relatório trimestral mostra que a receita cresceu mais rápido do que o esperado neste ano."},
    {"pt", "Por favor, lembre-se de trazer o seu passaporte e os bilhetes impressos para o aeroporto amanhã."},
    {"fr", "Le rapport trimestriel montre que les revenus ont augmenté plus vite que prévu cette année."},
    {"fr", "N'oubliez pas d'apporter votre passeport et les billets imprimés à l'aéroport demain matin."},
    {"de", "Der Quartalsbericht zeigt, dass der Umsatz in diesem Jahr schneller gewachsen ist als erwartet."},
    {"de", "Bitte denken Sie daran, morgen früh Ihren Reisepass und die ausgedruckten Tickets mitzubringen."},
    {"ja", "四半期報告書によると、今年の売上は予想よりも早く伸びました。"},
    {"ja", "明日の朝、パスポートと印刷したチケットを空港に持ってきてください。"},
    {"ko", "분기 보고서에 따르면 올해 매출이 예상보다 빠르게 증가했습니다."},
    {"ko", "내일 아침 공항에 여권과 인쇄한 티켓을 가져오세요."},
    {"zh-Hans", "季度报告显示，今年的收入增长速度超过了预期。"},
    {"zh-Hans", "请记得明天早上把护照和打印好的机票带到机场。"},
    {"zh-Hant", "季度報告顯示，今年的收入增長速度超過了預期。"},
    {"zh-Hant", "請記得明天早上把護照和列印好的機票帶到機場。"},
};

// Single tags: the script decides the CJK ones; Latin tags are too short for a reliable guess,
// so they only count towards the reported hit rate.
const Sample kTags[] = {
    {"ja", "コップ"},     {"ja", "スクリーンショット"}, {"ja", "食べ物"},    {"ko", "고양이"},     {"ko", "스크린샷"},
    {"zh-Hans", "马克杯"}, {"zh-Hans", "电子产品"},    {"zh-Hant", "馬克杯"}, {"zh-Hant", "電子產品"}, {"zh-Hant", "臺灣"},
    {"en", "still life"}, {"en", "screenshot"},        {"es", "naturaleza muerta"}, {"pt", "pôr do sol"},
    {"fr", "coucher de soleil"}, {"de", "Sonnenuntergang"}, {"de", "Schüssel"}, {"fr", "bouteille"},
    {"es", "habitación"}, {"pt", "cozinha"},
};

TEST(LanguageDetection, BlankAndLetterlessTexts)
{
    EXPECT_FALSE(Tag::detectLanguage(QString()));
    // U+3000 is the wide blank of CJK text; it must count as white space, not as a sign of
    // Japanese or Chinese.
    EXPECT_FALSE(Tag::detectLanguage(u("   \n\t\u3000")));
    EXPECT_FALSE(Tag::detectLanguage(u("12345 67 / 89")));
    EXPECT_FALSE(Tag::detectLanguage(u("!!! ??? ...")));
}

TEST(LanguageDetection, Sentences)
{
    // The result is an optional, so an empty one fails the comparison just as a wrong code does.
    for (const Sample& s : kSentences) EXPECT_EQ(Tag::detectLanguage(u(s.text)), u(s.code)) << s.text;
}

TEST(LanguageDetection, CjkTagsByScript)
{
    for (const Sample& s : kTags) {
        const QString code = u(s.code);
        // Latin rows are skipped here without a check; HitRate counts them instead.
        if (code == u("ja") || code == u("ko") || code.startsWith(u("zh"))) {
            EXPECT_EQ(Tag::detectLanguage(u(s.text)), code) << s.text;
        }
    }
}

TEST(LanguageDetection, HitRate)
{
    int hits = 0;
    int total = 0;
    QStringList misses;
    auto run = [&](const Sample* begin, const Sample* end) {
        for (const Sample* s = begin; s != end; ++s) {
            ++total;
            // An empty result counts as a miss and is listed as "none".
            const auto got = Tag::detectLanguage(u(s->text));
            if (got == u(s->code))
                ++hits;
            else
                misses << QStringLiteral("%1 → %2 (%3)").arg(u(s->text), got.value_or(u("none")), u(s->code));
        }
    };
    run(std::begin(kSentences), std::end(kSentences));
    run(std::begin(kTags), std::end(kTags));
    // The tables hold 18 sentences and 20 tags, 38 in all, so the bound below needs 31 hits: 31 *
    // 100 = 3100 reaches 38 * 80 = 3040, while 30 hits give only 3000.
    std::printf("[ language ] %d of %d recognised (%.0f%%)\n", hits, total, 100.0 * hits / total);
    for (const QString& m : misses) std::printf("[ language ] missed: %s\n", m.toUtf8().constData());
    // Every sentence and every CJK tag is right; of the Latin tags, most.
    EXPECT_GE(hits * 100, total * 80);
}

TEST(LanguageDetection, LooksAtTheFirst4000Characters)
{
    const QString english = u("The committee will meet again next week to review the budget. ");
    QString text;
    while (text.size() < 4000) text += english;
    // The sentence has 62 characters, so the loop stops at 65 copies, or 4030. Cutting back to
    // 4000 makes the German part start right behind the limit.
    text = text.left(4000);
    QString german;
    for (int i = 0; i < 200; ++i) german += u("Der Ausschuss wird nächste Woche erneut zusammentreten und den Haushalt prüfen. ");
    // The German part is 16000 characters, four times the English, so a detector that read all of
    // it would be likely to answer "de". The next check shows that the German text is recognised
    // on its own.
    EXPECT_EQ(Tag::detectLanguage(text + german), u("en"));
    EXPECT_EQ(Tag::detectLanguage(german), u("de"));
    // Leading blanks belong to the 4000 characters.
    EXPECT_FALSE(Tag::detectLanguage(QString(4000, QLatin1Char(' ')) + german));
}

TEST(LanguageDetection, MixedScripts)
{
    EXPECT_EQ(Tag::detectLanguage(u("東京大学の研究")), u("ja"));                // kanji with one kana
    EXPECT_EQ(Tag::detectLanguage(u("Plivet 使用说明")), u("zh-Hans"));          // a Latin name in Chinese text
    EXPECT_EQ(Tag::detectLanguage(u("大韓民國 헌법")), u("ko"));                 // hanja beside Hangul
    EXPECT_EQ(LanguageRecognizer::chineseScript(u("台灣")), u("zh-Hant")) << "ambiguous 台 beside Traditional 灣";
    EXPECT_EQ(LanguageRecognizer::chineseScript(u("台湾")), u("zh-Hans"));
    // With no character that tells the scripts apart, the answer falls back to Simplified.
    EXPECT_EQ(LanguageRecognizer::chineseScript(u("人口")), u("zh-Hans"));     // same in both scripts
}

TEST(LanguageDetection, Hypotheses)
{
    const auto one = LanguageRecognizer::hypotheses(u("これは日本語の文章です。"));
    // Stops the test here if the list is empty, since one[0] is read next.
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].code, u("ja"));
    const auto latin = LanguageRecognizer::hypotheses(
        u("The quarterly report shows that revenue grew faster than expected in the second half of the year."), 3);
    ASSERT_FALSE(latin.isEmpty());
    EXPECT_EQ(latin[0].code, u("en"));
    for (const auto& h : latin) {
        EXPECT_GT(h.probability, 0.0);
        EXPECT_LE(h.probability, 1.0);
    }
    EXPECT_TRUE(LanguageRecognizer::hypotheses(u("1234")).isEmpty());
    // A limit of 0 gives an empty list even though the text has letters.
    EXPECT_TRUE(LanguageRecognizer::hypotheses(u("The report"), 0).isEmpty());
}

TEST(LanguageDetection, SafeFromManyThreads)
{
    QList<int> indices;
    for (int i = 0; i < 64; ++i) indices << i;
    const QList<bool> ok = QtConcurrent::blockingMapped(indices, [](int i) {
        // 64 calls over 18 sentences: each is detected at least three times, the first ten of them
        // four times, spread over the pool's threads.
        const Sample& s = kSentences[i % std::size(kSentences)];
        return Tag::detectLanguage(u(s.text)) == u(s.code);
    });
    // The workers only return a bool; the assertions run on the test's own thread once
    // blockingMapped has collected the results.
    for (bool b : ok) EXPECT_TRUE(b);
}

}  // namespace
