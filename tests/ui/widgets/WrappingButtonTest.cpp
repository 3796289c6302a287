// Buttons that wrap their labels, and the rows that place them.
#include "widgets/ControlFlowLayout.h"
#include "widgets/WrappingButton.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TEST(WrappingButtonTest, TheLabelIsWholeAtEveryWidthDownToItsLongestPiece)
{
    for (const char* label : {"Show in file manager", "Literaturangaben exportieren", "ファイルマネージャーで表示", "Save & close"}) {
        WrappingButton button(u(label));
        EXPECT_EQ(button.label(), u(label));
        const QSize hint = button.sizeHint();
        const QSize least = button.minimumSizeHint();
        ASSERT_LT(least.width(), hint.width()) << label;
        int lines = 1;
        for (int width = hint.width(); width >= least.width(); width -= 3) {
            button.resize(width, button.heightForWidth(width));
            const QStringList shown = button.shownLines();
            const QFontMetrics fm = button.fontMetrics();
            QString joined = shown.join(QString());
            EXPECT_EQ(joined.remove(u' '), u(label).remove(u' ')) << label << " at " << width;
            for (const QString& line : shown) EXPECT_LE(fm.horizontalAdvance(line), button.textRect().width()) << label;
            // Fewer pixels never give fewer lines, and every extra line makes the button taller.
            EXPECT_GE(shown.size(), lines) << label;
            lines = int(shown.size());
        }
        EXPECT_GT(lines, 1) << label;
        EXPECT_GT(button.heightForWidth(least.width()), button.heightForWidth(hint.width())) << label;
    }
    // "&" is shown, not taken for a shortcut.
    WrappingButton ampersand(u("Save & close"));
    EXPECT_EQ(ampersand.text(), u("Save && close"));
}

// A widget with a given ideal and least width, for the layout to place.
class Sized : public QWidget {
public:
    Sized(int hint, int least, QWidget* parent) : QWidget(parent), m_hint(hint), m_least(least)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {m_hint, 20}; }
    QSize minimumSizeHint() const override { return {m_least, 20}; }

private:
    int m_hint;
    int m_least;
};

TEST(ControlFlowLayoutTest, RowsGapsStretchAndEqualShares)
{
    const auto place = [](QWidget& host, int width) {
        host.layout()->setGeometry(QRect(0, 0, width, host.layout()->heightForWidth(width)));
        return host.layout()->heightForWidth(width);
    };
    {
        // Three buttons in 300 pixels: two fit; the gap puts the second and the third at the end.
        QWidget host;
        auto* row = new ControlFlowLayout(8, &host);
        QList<QWidget*> items;
        for (int i = 0; i < 3; ++i) {
            items << new Sized(100, 60, &host);
            row->addWidget(items.last());
        }
        row->setGapBefore(1);
        EXPECT_EQ(place(host, 300), 48);
        EXPECT_EQ(items[0]->geometry(), QRect(0, 0, 100, 20));
        EXPECT_EQ(items[1]->geometry(), QRect(200, 0, 100, 20));
        EXPECT_EQ(items[2]->geometry(), QRect(200, 28, 100, 20));
        EXPECT_EQ(row->minimumSize().width(), 60);
        // Narrower than an item: it takes the row, never less than its minimum.
        place(host, 80);
        EXPECT_EQ(items[0]->geometry(), QRect(0, 0, 80, 20));
        place(host, 40);
        EXPECT_EQ(items[0]->width(), 60);
    }
    {
        // A field that takes what its row leaves, with its button beside it or under it.
        QWidget host;
        auto* row = new ControlFlowLayout(8, &host);
        auto* field = new Sized(140, 140, &host);
        auto* button = new Sized(80, 40, &host);
        row->addWidget(field, true);
        row->addWidget(button);
        place(host, 300);
        EXPECT_EQ(field->geometry(), QRect(0, 0, 212, 20));
        EXPECT_EQ(button->geometry(), QRect(220, 0, 80, 20));
        place(host, 200);
        EXPECT_EQ(field->geometry(), QRect(0, 0, 200, 20));
        EXPECT_EQ(button->geometry(), QRect(0, 28, 80, 20));
    }
    {
        // Equal shares while each holds every minimum; else one under the other.
        QWidget host;
        auto* row = new ControlFlowLayout(8, &host);
        row->setEqualShares(true);
        QList<QWidget*> items;
        for (const int least : {30, 50, 40}) {
            items << new Sized(90, least, &host);
            row->addWidget(items.last());
        }
        EXPECT_EQ(place(host, 200), 20);
        EXPECT_EQ(items[0]->geometry(), QRect(0, 0, 61, 20));
        EXPECT_EQ(items[2]->geometry(), QRect(138, 0, 61, 20));
        EXPECT_EQ(place(host, 150), 76);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(items[i]->geometry(), QRect(0, 28 * i, 150, 20));
    }
}

}  // namespace
