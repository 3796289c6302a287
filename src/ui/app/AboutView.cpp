/*
 * Builds the About content once, in the constructor, as a single column from top to bottom: icon,
 * name, version, divider, then the credit lines. Width is fixed first and height last, so the view
 * ends up with one unchanging size.
 */
#include "app/AboutView.h"

#include "app/AppIcon.h"
#include "app/PlivetCopyright.h"
#include "widgets/StyleKit.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Prefers the icon set on the application and draws the bundled one only when none is set. The
// size is in logical pixels: 96 at a ratio of 2 stands for 192 device pixels.
QPixmap applicationIcon(int size, qreal dpr)
{
    const QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) return AppIcon::pixmap(size, dpr);
    QPixmap pm = icon.pixmap(QSize(size, size), dpr);
    pm.setDevicePixelRatio(dpr);
    return pm;
}

}  // namespace

QString AboutView::versionLine() { return QStringLiteral("Plivet v") + PlivetCopyright::shortVersion(); }

AboutView::AboutView(QWidget* parent) : QWidget(parent)
{
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addSpacing(28);

    m_icon = new QLabel(this);
    m_icon->setPixmap(applicationIcon(96, devicePixelRatioF()));
    m_icon->setFixedSize(96, 96);
    // QIcon may return a smaller pixmap than asked for; scaling makes it fill the 96-pixel square
    // anyway.
    m_icon->setScaledContents(true);
    auto* shadow = new QGraphicsDropShadowEffect(m_icon);
    shadow->setColor(QColor(0, 0, 0, qRound(0.35 * 255)));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 4);
    // The label takes ownership of the effect.
    m_icon->setGraphicsEffect(shadow);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);

    column->addSpacing(14);
    m_name = new QLabel(QStringLiteral("Plivet"), this);
    m_name->setFont(StyleKit::systemFont(22, QFont::DemiBold));
    column->addWidget(m_name, 0, Qt::AlignHCenter);

    column->addSpacing(2);
    m_version = new QLabel(versionLine(), this);
    m_version->setFont(StyleKit::systemFont(13));
    StyleKit::setTextColor(m_version, StyleKit::secondary(palette()));
    column->addWidget(m_version, 0, Qt::AlignHCenter);

    column->addSpacing(28);

    column->addWidget(StyleKit::divider(this));

    auto* credits = new QVBoxLayout;
    credits->setContentsMargins(24, 16, 24, 16);
    credits->setSpacing(6);
    // Both credit lines share this setup: they wrap within the margins, can be selected with the
    // mouse, and show markup characters literally because the format is plain text.
    auto makeLine = [this](const QString& text, QFont font) {
        auto* line = new QLabel(text, this);
        line->setFont(font);
        line->setAlignment(Qt::AlignHCenter);
        line->setWordWrap(true);
        line->setTextFormat(Qt::PlainText);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return line;
    };
    m_maker = makeLine(PlivetCopyright::makerLine(), StyleKit::callout());
    m_copyright = makeLine(PlivetCopyright::copyrightLine(), StyleKit::caption());
    StyleKit::setTextColor(m_copyright, StyleKit::secondary(palette()));
    credits->addWidget(m_maker);
    credits->addWidget(m_copyright);
    column->addLayout(credits);

    // Must stay last, since the size hint covers only what the layout already holds.
    setFixedHeight(sizeHint().height());
}
