// The text helpers' own paths for plain ASCII and their reuse of the last text they were given
// (the textPaths shortcut) give what the general paths give: analyses of texts in many scripts,
// and the helpers themselves on ASCII that holds every kind of line break.
#include "extract/AutoTaggerAnalysis.h"
#include "foundation/Shortcuts.h"
#include "foundation/Text.h"
#include "tagging/AutoTaggerText.h"
#include "tagging/TagWeightBox.h"

#include "Fixtures.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class TextPathsTest : public TempHomeTest {
protected:
    void SetUp() override { TagWeightBox::shared().update(TagWeightSnapshot::defaultValue()); }
    void TearDown() override { Shortcuts::setEnabled(Shortcuts::all); }

    // `fn` with the shortcut on and with it off.
    template <typename Fn>
    static auto both(Fn&& fn)
    {
        Shortcuts::setEnabled(Shortcuts::all);
        auto on = fn();
        Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::textPaths);
        auto off = fn();
        Shortcuts::setEnabled(Shortcuts::all);
        return std::make_pair(on, off);
    }
};

TEST_F(TextPathsTest, AnalysesOfTextsInManyScriptsAreTheSame)
{
    const QStringList texts{
        QStringLiteral("Minutes of the harbour board. Mr John Smith of Harbour Holdings Ltd met the council in "
                       "Bristol. The ferry budget, the island station and the museum archive were read.\nNASA and "
                       "ESA sent reports. The Festival of the River opens in May."),
        QStringLiteral("Die Sitzung des Hafenrates fand in Hamburg statt. Der Haushalt für die Fähre wurde gelesen. "
                       "Frau Müller von der Stiftung Elbe sprach über den Markt."),
        QStringLiteral("Le conseil du port s'est réuni à Marseille. Amélie et José ont lu le budget du ferry."),
        QStringLiteral("Заседание совета порта прошло в Санкт-Петербурге. Бюджет парома был прочитан."),
        QStringLiteral("港湾委員会の議事録です。フェリーの予算とミュージアムのアーカイブについて話し合いました。東京駅で会議。"),
        QStringLiteral("港口委员会会议纪要。渡轮预算和博物馆档案已经宣读。会议在上海举行。"),
        QStringLiteral("港口委員會會議紀要。渡輪預算和博物館檔案已經宣讀。會議在臺北舉行。"),
        QStringLiteral("항구 위원회 회의록입니다. 페리 예산과 박물관 기록을 읽었습니다. 서울에서 열렸습니다."),
        QStringLiteral("اجتمع مجلس الميناء في الإسكندرية. تمت قراءة ميزانية العبارة."),
        QStringLiteral("คณะกรรมการท่าเรือประชุมที่กรุงเทพ งบประมาณเรือข้ามฟากถูกอ่าน"),
        QStringLiteral("Harbour report\r\nFerry BUDGET\r\n\r\nİstanbul İzmir Ærø Ångström naïve café 2024 42nd\r"),
        QStringLiteral("Mixed notes: the ferry (フェリー) left Busan (부산) for Fukuoka; 渡轮 timetable 😀 attached."),
        QStringLiteral("x"),
    };
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString path = home.file(QStringLiteral("note%1.txt").arg(i));
        ASSERT_TRUE(Fixtures::writeFile(path, texts[i].toUtf8()));
        // Each analysis twice in a row: the second finds the text it was just given.
        const auto [on, off] = both([&] { return std::make_pair(AutoTagger::analyze(path), AutoTagger::analyze(path)); });
        EXPECT_EQ(on.first, off.first) << i;
        EXPECT_EQ(on.second, off.second) << i;
        EXPECT_EQ(on.first, on.second) << i;
        EXPECT_FALSE(on.first.tags.isEmpty()) << i;
        const auto tokens = both([&] { return AutoTagger::scriptTokens(texts[i]); });
        EXPECT_EQ(tokens.first, tokens.second) << i;
    }
}

TEST_F(TextPathsTest, AsciiHelpersAgreeWithTheGeneralOnes)
{
    const QStringList samples{QString(),
                              QStringLiteral("a"),
                              QStringLiteral("\r"),
                              QStringLiteral("\n"),
                              QStringLiteral("\r\n"),
                              QStringLiteral("\n\r"),
                              QStringLiteral("ab\r\ncd\r\n\r\n\rx\ny\r"),
                              QStringLiteral("Harbour BUDGET 2024 [ok] {x} ~^_`@ \t\v\f"),
                              QString::fromLatin1("\x01\x02\x1b\x7f A\x00Z", 9),
                              QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789")};
    for (const QString& s : samples) {
        const auto lower = both([&] { return Text::lowercased(s); });
        EXPECT_EQ(lower.first, lower.second) << s.toStdString();
        const auto count = both([&] { return Text::graphemeCount(s); });
        EXPECT_EQ(count.first, count.second) << s.toStdString();
        const auto pieces = both([&] { return Text::graphemes(s); });
        EXPECT_EQ(pieces.first, pieces.second) << s.toStdString();
        for (const qsizetype n : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), s.size(), s.size() + 1}) {
            const auto prefix = both([&] { return Text::graphemePrefix(s, n); });
            EXPECT_EQ(prefix.first, prefix.second) << s.toStdString() << " " << n;
        }
    }
    // Latin runs at and around the pattern's bounds of 4 and 24 letters, split by digits,
    // marks and control characters, and more runs than the matches it takes.
    QString runs;
    for (const int n : {3, 4, 5, 23, 24, 25, 27, 28, 29, 47, 48, 51, 52, 53}) runs += QString(n, u'q') + QStringLiteral("7-\x01");
    QString many;
    for (int i = 0; i < 400; ++i) many += QStringLiteral("Ferry%1 ").arg(i);
    for (const QString& s : samples + QStringList{runs, many, QStringLiteral("ab1cdef_ghij.KLMNOPQRSTUVWXYZabcdefghijklmno")}) {
        const auto tokens = both([&] { return AutoTagger::scriptTokens(s); });
        EXPECT_EQ(tokens.first, tokens.second) << s.toStdString();
    }
    // Longer than asked for, and no longer: the prefix of a text outside ASCII as well.
    const QString accented = QStringLiteral("e\u0301te\u0301 cafe\u0301 🇯🇵 ok");
    for (qsizetype n = 1; n <= accented.size() + 1; ++n) {
        const auto prefix = both([&] { return Text::graphemePrefix(accented, n); });
        EXPECT_EQ(prefix.first, prefix.second) << n;
    }
}

}  // namespace
