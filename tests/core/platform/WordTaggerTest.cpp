/*
 * Feeds short texts in Japanese, English, German and Chinese to the system word tagger and checks
 * the tags of chosen words. Most tests go through tagsOf, which flattens the token list into a map
 * from word to tag, once with the lexicalClass scheme and once with nameType where names matter.
 * The offset and thread tests look at the tokens themselves, since a map loses position, order and
 * repeats. All of them share the one object returned by WordTagger::system(), which is why the
 * last test calls it from many threads.
 */
#include "platform/MecabTagger.h"
#include "platform/WordTagger.h"

#include <QMap>
#include <QtConcurrent>

#include "ApertiumScope.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Scheme = WordTagger::Scheme;
using Tag = WordTagger::Tag;

// Insert overwrites, so a word that occurs more than once keeps the tag of its last occurrence.
// Looking up a word that is not in the map gives Tag{} instead of failing, so absence has to be
// checked with contains().
QMap<QString, Tag> tagsOf(const QString& text, Scheme scheme, const std::optional<QString>& language = std::nullopt)
{
    QMap<QString, Tag> map;
    for (const auto& t : WordTagger::system().tokens(text, scheme, language)) map.insert(t.text, t.tag);
    return map;
}

TEST(SystemWordTagger, OffsetsPointAtTheTokensAndPunctuationIsOmitted)
{
    // The emoji takes two QChar units, so start and length must count UTF-16 units, as mid() does.
    // Here "world" starts at 10; counting whole characters would give 9, and mid(9, 5) would
    // return " worl".
    const QString text = QStringLiteral("Hello, 🌍 world! 東京の会議。 42 times");
    // The same mixed text is tagged once with no language given and once as Japanese, because the
    // rules about offsets and punctuation must hold either way.
    for (const std::optional<QString>& lang : {std::optional<QString>(), std::optional<QString>(QStringLiteral("ja"))}) {
        const auto tokens = WordTagger::system().tokens(text, Scheme::lexicalClass, lang);
        // Stops the test on an empty list, for which the loop below would pass without checking
        // anything.
        ASSERT_FALSE(tokens.isEmpty());
        for (const auto& t : tokens) {
            EXPECT_EQ(text.mid(t.start, t.length), t.text);
            EXPECT_FALSE(t.text.contains(QLatin1Char(','))) << t.text.toStdString();
            EXPECT_FALSE(t.text.contains(QStringLiteral("。")));
            EXPECT_FALSE(t.text.trimmed().isEmpty());
        }
    }
    EXPECT_TRUE(WordTagger::system().tokens(QString(), Scheme::lexicalClass).isEmpty());
    // Text made only of blanks and punctuation gives an empty list, just like empty text.
    EXPECT_TRUE(WordTagger::system().tokens(QStringLiteral(" ,.;! "), Scheme::nameType).isEmpty());
}

TEST(SystemWordTagger, JapaneseGoesThroughTheDictionary)
{
    // Without the dictionary the checks below would fail one by one for a misleading reason, so
    // the test ends here with a message.
    ASSERT_NE(MecabTagger::shared(), nullptr) << "mecab-ipadic-utf8 is missing";
    const QString text = QStringLiteral("東京都の山田太郎さんはソニーで会議の資料を作成した。");
    const auto lexical = tagsOf(text, Scheme::lexicalClass, QStringLiteral("ja"));
    EXPECT_EQ(lexical.value(QStringLiteral("会議")), Tag::noun);
    EXPECT_EQ(lexical.value(QStringLiteral("資料")), Tag::noun);
    EXPECT_EQ(lexical.value(QStringLiteral("の")), Tag::particle);
    // The ending した is expected to be split, with し as a token of its own.
    EXPECT_EQ(lexical.value(QStringLiteral("し")), Tag::verb);
    EXPECT_FALSE(lexical.contains(QStringLiteral("。")));

    const auto names = tagsOf(text, Scheme::nameType, QStringLiteral("ja"));
    // 東京都 is cut the same way: the place name is found under 東京, without the suffix 都.
    EXPECT_EQ(names.value(QStringLiteral("東京")), Tag::placeName);
    EXPECT_EQ(names.value(QStringLiteral("山田")), Tag::personalName);
    EXPECT_EQ(names.value(QStringLiteral("太郎")), Tag::personalName);  // names are not joined
    EXPECT_EQ(names.value(QStringLiteral("ソニー")), Tag::organizationName);
    EXPECT_EQ(names.value(QStringLiteral("会議")), Tag::otherWord);
    // Without a language the text's own language decides.
    EXPECT_EQ(tagsOf(text, Scheme::nameType).value(QStringLiteral("山田")), Tag::personalName);
}

TEST(SystemWordTagger, EnglishNounsAndNamesFromWordShape)
{
    // Declared before the first tagging call and alive to the end of the test, so both tagsOf
    // calls run inside it.
    const ApertiumScope wordLists;
    const QString text =
        QStringLiteral("The quarterly report was written by Ada Lovelace in London for Acme Inc. "
                       "Later the board quickly approved the budget.");
    const auto lexical = tagsOf(text, Scheme::lexicalClass, QStringLiteral("en"));
    EXPECT_EQ(lexical.value(QStringLiteral("report")), Tag::noun);
    EXPECT_EQ(lexical.value(QStringLiteral("budget")), Tag::noun);
    EXPECT_EQ(lexical.value(QStringLiteral("The")), Tag::otherWord);
    EXPECT_EQ(lexical.value(QStringLiteral("was")), Tag::otherWord);
    EXPECT_EQ(lexical.value(QStringLiteral("quickly")), Tag::adverb);
    EXPECT_EQ(lexical.value(QStringLiteral("approved")), Tag::verb);

    // Each kind of name stands next to a hint in the text: "by" before Ada Lovelace, "in" before
    // London, "Inc." after Acme.
    const auto names = tagsOf(text, Scheme::nameType, QStringLiteral("en"));
    EXPECT_EQ(names.value(QStringLiteral("Ada")), Tag::personalName);
    EXPECT_EQ(names.value(QStringLiteral("Lovelace")), Tag::personalName);
    EXPECT_EQ(names.value(QStringLiteral("London")), Tag::placeName);
    EXPECT_EQ(names.value(QStringLiteral("Acme")), Tag::organizationName);
    EXPECT_EQ(names.value(QStringLiteral("Later")), Tag::otherWord);  // capitalised as a sentence start
    EXPECT_EQ(names.value(QStringLiteral("report")), Tag::otherWord);
}

TEST(SystemWordTagger, NameCuesAndTitleCaseLines)
{
    // The line break has to end the title, as there is no full stop after "Report". In the second
    // line "March" follows "in" just as "London" does in the test above, so that preposition alone
    // must not make a place.
    const auto names = tagsOf(QStringLiteral("Annual Financial Report\nYesterday we met Dr. Grace Hopper at NASA in March."),
                              Scheme::nameType, QStringLiteral("en"));
    EXPECT_EQ(names.value(QStringLiteral("Annual")), Tag::otherWord);  // a title line is not a name
    EXPECT_EQ(names.value(QStringLiteral("Grace")), Tag::personalName);
    EXPECT_EQ(names.value(QStringLiteral("Hopper")), Tag::personalName);
    EXPECT_EQ(names.value(QStringLiteral("NASA")), Tag::organizationName);
    EXPECT_EQ(names.value(QStringLiteral("March")), Tag::otherWord);  // months are no places
}

TEST(SystemWordTagger, GermanNounsAreCapitalised)
{
    // "Die" is capitalised only because it opens the sentence, so a capital there must not be
    // enough for a noun. The two EXPECT_NE checks leave open which other tag is given.
    const auto lexical = tagsOf(QStringLiteral("Die Rechnung wurde gestern an den Kunden geschickt."),
                                Scheme::lexicalClass, QStringLiteral("de"));
    EXPECT_EQ(lexical.value(QStringLiteral("Rechnung")), Tag::noun);
    EXPECT_EQ(lexical.value(QStringLiteral("Kunden")), Tag::noun);
    EXPECT_NE(lexical.value(QStringLiteral("geschickt")), Tag::noun);
    EXPECT_NE(lexical.value(QStringLiteral("Die")), Tag::noun);
}

TEST(SystemWordTagger, ChineseWordsOfTwoOrMoreCharactersAreNouns)
{
    // 我们 has two characters and still must not be a noun, so length alone does not decide; 和 is
    // the single-character case.
    const auto lexical = tagsOf(QStringLiteral("我们今天讨论项目预算和市场营销计划。"), Scheme::lexicalClass,
                                QStringLiteral("zh-Hans"));
    EXPECT_EQ(lexical.value(QStringLiteral("预算")), Tag::noun);
    EXPECT_NE(lexical.value(QStringLiteral("我们")), Tag::noun);
    EXPECT_NE(lexical.value(QStringLiteral("和")), Tag::noun);
}

TEST(SystemWordTagger, ManyThreadsGetTheSameAnswers)
{
    const QStringList texts{QStringLiteral("東京都の山田太郎さんはソニーで会議の資料を作成した。"),
                            QStringLiteral("The report was written by Ada Lovelace in London."),
                            QStringLiteral("Die Rechnung wurde gestern an den Kunden geschickt.")};
    QList<QList<WordTagger::Token>> expected;
    // The reference answers are computed on this thread before any job starts, so the workers only
    // read them.
    for (const QString& t : texts) expected.append(WordTagger::system().tokens(t, Scheme::nameType));
    QList<int> jobs;
    for (int i = 0; i < 60; ++i) jobs.append(i);
    // The 60 jobs cycle through the three texts, 20 jobs each; job 7, for example, takes text 7 %
    // 3 = 1. blockingMapped returns only when all jobs are done, which keeps the locals captured
    // by reference alive long enough. The jobs return a bool so that the expectation is made once,
    // on the test's own thread.
    const QList<bool> same = QtConcurrent::blockingMapped(jobs, [&](int i) {
        const auto k = static_cast<qsizetype>(i % texts.size());
        return WordTagger::system().tokens(texts[k], Scheme::nameType) == expected[k];
    });
    EXPECT_FALSE(same.contains(false));
}

}  // namespace
