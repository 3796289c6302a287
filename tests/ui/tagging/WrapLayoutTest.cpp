/*
 * Checks a layout that fills rows from left to right and starts a new one when the next item does
 * not fit. The first tests call its static functions with plain sizes: sizeThatFits measures,
 * placeSubviews places, and both must agree on where rows break. The last test runs the same rules
 * through the QLayout interface, with margins and a hidden child. The spacing is 6 throughout,
 * between neighbours and between rows alike.
 */
#include "tagging/WrapLayout.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

QList<QSizeF> widths(std::initializer_list<qreal> ws, qreal h = 20)
{
    QList<QSizeF> out;
    for (qreal w : ws) out.append(QSizeF(w, h));
    return out;
}

TEST(WrapLayoutGeometry, PlacesAndMeasuresRowByRow)
{
    struct Case {
        const char* what;
        // Has a value in every case of the table, which the loop relies on when it dereferences it
        // for the bounds.
        std::optional<qreal> width;
        QList<QSizeF> sizes;
        // The width expected here is the proposed one, 100, even where a single item is 150 wide.
        QSizeF size;
        QList<QPointF> origins;
    };
    // In the first case 40 + 6 + 40 = 86 fits, but a third item would need 132, so it goes to y =
    // 20 + 6 = 26 and the height is 46. In the last case the first row is 30 high, so the item of
    // height 20 sits at y = (30 - 20) / 2 = 5 and the next row starts at 36.
    const Case cases[] = {
        {"two share a row, the third wraps", 100, widths({40, 40, 40}), {100, 46}, {{0, 0}, {46, 0}, {0, 26}}},
        {"exactly filling a row does not wrap", 100, widths({40, 54}), {100, 20}, {{0, 0}, {46, 0}}},
        {"one point more wraps", 100, widths({40, 55}), {100, 46}, {{0, 0}, {0, 26}}},
        {"a subview wider than the row sits alone", 100, widths({40, 150, 40}), {100, 72}, {{0, 0}, {0, 26}, {0, 52}}},
        {"a wide first subview stays on the first row", 100, widths({150, 40}), {100, 46}, {{0, 0}, {0, 26}}},
        {"no subviews", 100, {}, {100, 0}, {}},
        {"different heights centre on the row", 100, {QSizeF(40, 20), QSizeF(40, 30), QSizeF(40, 10)},
         {100, 46}, {{0, 5}, {46, 0}, {0, 36}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WrapLayout::sizeThatFits(c.width, c.sizes, 6), c.size) << c.what;
        const QList<QRectF> frames = WrapLayout::placeSubviews(QRectF(0, 0, *c.width, 500), c.sizes, 6);
        // Stops the test on a mismatch, since the loop below indexes origins and sizes by the
        // frames' count.
        ASSERT_EQ(frames.size(), c.origins.size()) << c.what;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames.at(i).topLeft(), c.origins.at(i)) << c.what << " #" << i;
            EXPECT_EQ(frames.at(i).size(), c.sizes.at(i)) << c.what << " #" << i;  // ideal size, never stretched
        }
    }
}

TEST(WrapLayoutGeometry, WithoutAProposedWidthEverythingIsOneRowWithATrailingSpacing)
{
    // Each item adds its spacing, the last included: 3 * (40 + 6) = 138. With no items there is no
    // spacing either.
    EXPECT_EQ(WrapLayout::sizeThatFits(std::nullopt, widths({40, 40, 40}), 6), QSizeF(138, 20));
    EXPECT_EQ(WrapLayout::sizeThatFits(std::nullopt, {}, 6), QSizeF(0, 0));
}

TEST(WrapLayoutGeometry, PlacementStartsAtTheBoundsOrigin)
{
    const QList<QRectF> frames = WrapLayout::placeSubviews(QRectF(10, 20, 100, 80), widths({40, 40, 40}), 6);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames.at(0), QRectF(10, 20, 40, 20));
    // x = 10 + 40 + 6; the third item wraps to y = 20 + 20 + 6 = 46.
    EXPECT_EQ(frames.at(1), QRectF(56, 20, 40, 20));
    EXPECT_EQ(frames.at(2), QRectF(10, 46, 40, 20));
}

// Gives the layout a child whose ideal size is known exactly and does not depend on fonts or
// style.
class HintWidget : public QWidget {
public:
    HintWidget(QSize hint, QWidget* parent) : QWidget(parent), m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

TEST(WrapLayoutWidgets, LaysOutRealWidgetsAtTheirIdealSizes)
{
    QWidget host;
    auto* layout = new WrapLayout(6, &host);
    layout->setContentsMargins(6, 6, 6, 6);
    QList<QWidget*> children;
    for (const QSize s : {QSize(40, 20), QSize(40, 30), QSize(40, 20)}) {
        auto* w = new HintWidget(s, &host);
        layout->addWidget(w);
        children.append(w);
    }
    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->heightForWidth(112), 6 + 30 + 6 + 20 + 6);  // 100 inside the margins
    // With no width proposed, the hint is the single row of 138, trailing spacing included, plus
    // the margins.
    EXPECT_EQ(layout->sizeHint(), QSize(6 + 138 + 6, 6 + 30 + 6));
    layout->setGeometry(QRect(0, 0, 112, 80));
    // y is the margin of 6 plus 5 to centre a height of 20 in a row of 30.
    EXPECT_EQ(children.at(0)->geometry(), QRect(6, 11, 40, 20));
    EXPECT_EQ(children.at(1)->geometry(), QRect(52, 6, 40, 30));
    EXPECT_EQ(children.at(2)->geometry(), QRect(6, 42, 40, 20));

    children.at(1)->hide();  // hidden items take no place
    layout->setGeometry(QRect(0, 0, 112, 80));
    // The third child moves up beside the first, at x = 6 + 40 + 6 = 52. The row is now 20 high,
    // so nothing is centred and y is the margin.
    EXPECT_EQ(children.at(2)->geometry(), QRect(52, 6, 40, 20));
}

}  // namespace
