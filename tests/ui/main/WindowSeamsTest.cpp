// A slot of the window's registry: its stand-in until a provider registers, then the provider's.
#include "main/WindowSeams.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct NameTagSeam {
    using Widget = QLabel;
    using Factory = std::function<QLabel*(const QString& name, QWidget* parent)>;
    static QLabel* standIn(const QString& name, QWidget* parent) { return new QLabel(QStringLiteral("stand-in ") + name, parent); }
};

struct OtherSeam {
    using Widget = QWidget;
    using Factory = std::function<QWidget*(QWidget* parent)>;
    // The first argument of standInPane becomes the widget's object name, which the test uses to
    // recognise the pane.
    static QWidget* standIn(QWidget* parent) { return WindowSeams::standInPane(QStringLiteral("other"), {}, parent); }
};

TEST(WindowSeamsTest, EachSlotShowsItsStandInUntilItsProviderRegisters)
{
    QWidget host;
    EXPECT_FALSE(WindowSeams::isProvided<NameTagSeam>());
    QLabel* made = WindowSeams::make<NameTagSeam>(QStringLiteral("a"), &host);
    EXPECT_EQ(made->text(), QStringLiteral("stand-in a"));
    EXPECT_EQ(made->parentWidget(), &host);

    WindowSeams::provide<NameTagSeam>([](const QString& name, QWidget* parent) { return new QLabel(name, parent); });
    EXPECT_TRUE(WindowSeams::isProvided<NameTagSeam>());
    EXPECT_FALSE(WindowSeams::isProvided<OtherSeam>());  // one registration, one slot
    EXPECT_EQ(WindowSeams::make<NameTagSeam>(QStringLiteral("b"), &host)->text(), QStringLiteral("b"));
    EXPECT_EQ(WindowSeams::make<OtherSeam>(&host)->objectName(), QStringLiteral("other"));

    WindowSeams::provide<NameTagSeam>({});
    EXPECT_EQ(WindowSeams::make<NameTagSeam>(QStringLiteral("c"), &host)->text(), QStringLiteral("stand-in c"));
}

}  // namespace
