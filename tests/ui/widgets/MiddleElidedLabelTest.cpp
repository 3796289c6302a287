/*
 * Checks a label that shortens long text by cutting out its middle and putting an ellipsis there.
 * The static elided() is tested on its own with Latin, Japanese and flag texts, then
 * heightForWidth() on a real label. Expectations are relations between results rather than pixel
 * values, so they do not name a height for the font.
 */
#include "widgets/MiddleElidedLabel.h"

#include "foundation/Text.h"
#include "widgets/StyleKit.h"

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TEST(MiddleElidedLabel, KeepsBothEndsOfATextTooLongForItsLines)
{
    const QFont font = StyleKit::caption();
    const int width = 160;
    const struct {
        const char* text;
    } cases[] = {
        {"Reading 3 files together: 1a2b3c4d_annual-report-2023.pdf · 5e6f7a8b_annual-report-2024.pdf · 9c0d1e2f_notes.md"},
        {"2 件のファイルを一緒に読んでいます：電気料金_2024年5月分のご請求.pdf · 電気料金_2023年5月分のご請求明細書.pdf"},
        {"🇯🇵🇫🇷🇩🇪🇰🇷🇪🇸🇵🇹🇬🇧🇺🇸🇨🇳🇹🇼🇯🇵🇫🇷🇩🇪🇰🇷🇪🇸🇵🇹🇬🇧🇺🇸🇨🇳🇹🇼🇯🇵🇫🇷🇩🇪🇰🇷🇪🇸🇵🇹🇬🇧🇺🇸🇯🇵🇫🇷🇩🇪🇰🇷🇪🇸🇵🇹🇬🇧🇺🇸🇨🇳🇹🇼🇯🇵🇫🇷🇩🇪🇰🇷🇪🇸🇵🇹🇬🇧🇺🇸🇨🇳🇹🇼🇯🇵🇫🇷🇩🇪🇰🇷🇪🇸🇵🇹🇬🇧🇺🇸 flags"},
    };
    for (const auto& c : cases) {
        const QString text = u(c.text);
        const QString cut = MiddleElidedLabel::elided(text, font, width, 2);
        ASSERT_NE(cut, text) << c.text;
        // Compares by grapheme because a flag is two code points, or four QChars; a comparison by
        // QChar would accept a flag cut in half.
        const QStringList all = Text::graphemes(text);
        const QStringList kept = Text::graphemes(cut);
        const qsizetype mark = kept.indexOf(u("…"));
        // Also fails when there is no ellipsis, since indexOf then gives -1.
        ASSERT_GT(mark, 0) << c.text;
        // Whole characters from the start and from the end, about as many of each.
        EXPECT_EQ(kept.mid(0, mark), all.mid(0, mark)) << c.text;
        const QStringList tail = kept.mid(mark + 1);
        EXPECT_EQ(tail, all.mid(all.size() - tail.size())) << c.text;
        EXPECT_LE(qAbs(mark - tail.size()), 1);
        EXPECT_EQ(MiddleElidedLabel::elided(cut, font, width, 2), cut);  // the cut fits as it is
        // A third line gives more room, so more of the text must survive.
        EXPECT_GT(MiddleElidedLabel::elided(text, font, width, 3).size(), cut.size());
    }
    EXPECT_EQ(MiddleElidedLabel::elided(u("short"), font, width, 2), u("short"));
}

TEST(MiddleElidedLabel, IsAsTallAsTheLinesItShows)
{
    MiddleElidedLabel label(2);
    label.setFont(StyleKit::caption());
    label.setText(u("one line"));
    const int one = label.heightForWidth(300);
    label.setText(u("a text that needs many more lines than two at this narrow width, so it is cut in the middle"));
    const int two = label.heightForWidth(120);
    EXPECT_GT(two, one);
    // The text needs more than two lines at this width, so a height below three single lines shows
    // that the limit of 2 holds.
    EXPECT_LT(two, 3 * one);
}

}  // namespace
