#include "assistant/GroundingVerifier.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using GroundingVerifier::verify;

struct Check {
    QString answer;
    QString corpus;
    QStringList unverified;
    bool holes = false;
};

TEST(GroundingVerifier, ChecksNumbersAgainstTheSource)
{
    const Check table[] = {
        {u""_s, u"2023"_s, {}},
        // Every line of the source is debris: nothing to search, whatever it looks like.
        {u"It was 2023."_s, u"共 篇 第 章 ||||||\n#*#*#*"_s, {}},
        {u"In 2023 we left."_s, u"we left in 2023"_s, {}},
        {u"In 2023 we left."_s, u"12023 and 20234"_s, {u"In 2023 we le"_s}},  // digits may not touch
        {u"It cost 1,000 in total."_s, u"paid 1000"_s, {}},
        {u"It cost 1,000 in total."_s, u"paid 1 000"_s, {}},
        {u"It cost 1，000 in total."_s, u"paid 1，000"_s, {}},
        {u"It cost 1，000 in total."_s, u"paid 1000"_s, {u"cost 1，000 in to"_s}},
        {u"It cost 1，000 in total."_s, u"paid 1,000"_s, {u"cost 1，000 in to"_s}},
        {u"３.５。"_s, u"ratio 3.5"_s, {}},
        {u"step 2 of the list"_s, u"x"_s, {}},  // one digit, no unit or quantifier
        {u"见第3章"_s, u"x"_s, {u"见第3章"_s}},
        {u"见第3章"_s, u"目录：第3章"_s, {}},
        {u"共5篇"_s, u"x"_s, {u"共5篇"_s}},
        {u"5%"_s, u"x"_s, {u"5%"_s}},
        {u"It weighs 5 kg."_s, u"weight: 5 kg"_s, {}},
        {u"成立于2023年。"_s, u"founded 2023-05"_s, {u"成立于2023年。"_s}},
        {u"2023 was good"_s, u"founded 2023-05"_s, {}},
        {u"样本为 42 份（示例）"_s, u"x"_s, {}},
        {u"样本为 42 个（示例）"_s, u"x"_s, {u"样本为 42 个（示例）"_s}},  // a unit comes first
        {u"It took 15 months."_s, u"用了15个月"_s, {u"took 15 month"_s}},  // looked up as "15mo"
        {u"读了《2023年度报告》"_s, u"x"_s, {}},
        {u"读了《2023年度报告"_s, u"x"_s, {}},  // unclosed on its line
        {u"《标题\n2023年"_s, u"x"_s, {u"《标题 2023年"_s}},
        {u"2024 and 2024 and again 2024"_s, u"x"_s, {u"2024 and 2024"_s}},
        {u"1234 和 5678"_s, u"x"_s, {u"1234 和 5678"_s}},  // three units apart: one snippet
        {u"2023"_s, u"共 篇 and 第 章 2023"_s, {}, true},
        {u"2023"_s, u"共 篇 2023"_s, {}, false},
        {u"2023"_s, u"2023 /G3F /G40 /G41 /G42"_s, {}, true},
        {u"2023"_s, u"2023 /G3F /G40 /G41"_s, {}, false},
        // A table rule is no evidence; a line of hyphens is.
        {u"2023 and 2024."_s, u"| 2023 | ==== |\n----- 2024 -----"_s, {u"2023 and 2"_s}},
        {u"2023 and 2024."_s, u"| 2023 | ==== |\r\n----- 2024 -----\u20282023"_s, {}},
        // A cut inside a surrogate pair takes the whole character on both sides.
        {u"x😀abcde2023abcde😀"_s, u"x"_s, {u"😀abcde2023abcde😀"_s}},
        {u"x👍🏽abcd2023abcd👍🏽"_s, u"x"_s, {u"👍🏽abcd2023abcd👍🏽"_s}},
    };
    for (const Check& c : table) {
        const GroundingVerifier::Report report = verify(c.answer, c.corpus);
        EXPECT_EQ(report.unverified, c.unverified) << c.answer.toStdString() << " / " << c.corpus.toStdString();
        EXPECT_EQ(report.corpusHasHoles, c.holes) << c.answer.toStdString() << " / " << c.corpus.toStdString();
    }
}

TEST(GroundingVerifier, PathsNamesAndMarkersAreNoClaims)
{
    // The context as the question road packs it: its path lines are symbol-heavy and dropped
    // before the search, so their digits are nowhere else in it.
    const QString context = u"### harbour_guide_v2.html · 块1\nfile_id: 3\nvault: vault/2026/12/0a1b2c3d_harbour_guide_v2.html\n"
                            "来源: workplace/2026/12/0a1b2c3d_harbour_guide_v2.html.md\n标签: ferry\n"
                            "The ferry leaves twice a day."_s;
    const Check table[] = {
        {u"It leaves twice a day [source: vault/2026/12/0a1b2c3d_harbour_guide_v2.html -> tags]."_s, context, {}},
        {u"It leaves twice a day [来源: 2031/07/x.pdf]."_s, context, {}},  // any marker, held or not
        {u"See `vault/2026/12/0a1b2c3d_harbour_guide_v2.html`."_s, context, {}},
        {u"The note workplace/2026/12/0a1b2c3d_harbour_guide_v2.html.md says so."_s, context, {}},
        {u"0a1b2c3d_harbour_guide_v2.html (2026/12) says so."_s, context, {u"html (2026/12) says"_s}},
        {u"harbour_guide_v2.html, 1.5 km away"_s, context, {u"html, 1.5 km aw"_s}},
        // A path the context does not hold, and a number beside a held one, are still checked.
        {u"See vault/2031/07/0a1b2c3d_x.pdf."_s, context, {u"vault/2031/07/0a"_s}},
        {u"It costs 2026 euros (vault/2026/12/0a1b2c3d_harbour_guide_v2.html)."_s, context, {u"costs 2026 euros"_s}},
    };
    for (const Check& c : table) {
        EXPECT_EQ(verify(c.answer, c.corpus).unverified, c.unverified) << c.answer.toStdString();
    }
}

TEST(GroundingVerifier, KeepsEightSnippetsOfSixtyCharacters)
{
    QString apart;
    for (int n = 1001; n <= 1010; ++n) apart += QString::number(n) + u" aaaaaaaaaaaaaaaaaaaa "_s;
    const QStringList eight = verify(apart, u"x"_s).unverified;
    ASSERT_EQ(eight.size(), 8);
    EXPECT_EQ(eight.first(), u"1001 aaaaa"_s);
    EXPECT_TRUE(eight.last().contains(u"1008"_s));

    QString close;
    for (int n = 1001; n <= 1015; ++n) close += QString::number(n) + u" "_s;
    const QStringList one = verify(close, u"x"_s).unverified;
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.first(), close.left(60) + u"…"_s);
}

}  // namespace
