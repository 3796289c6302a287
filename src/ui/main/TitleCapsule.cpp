#include "main/TitleCapsule.h"

#include "app/AppAppearance.h"
#include "app/AppIcon.h"
#include "app/CapsuleChrome.h"
#include "l10n/L10n.h"
#include "shell/ThemeStore.h"
#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

// Where the header row's first item would stand, and the two leading paddings around it.
constexpr int kRowInset = 12;
constexpr int kLeadingDark = -8;
constexpr int kLeadingLight = 4;

}  // namespace

TitleCapsule::TitleCapsule(AppLanguage lang, QWidget* parent) : QWidget(parent)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    // No mark of its own: the program's icon stands in, as an empty image would if it failed.
    m_mark = new QLabel(content);
    m_mark->setFixedSize(kMarkSize, kMarkSize);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    m_title = new QLabel(L10n::t(QStringLiteral("app.title"), lang), content);
    m_title->setFont(StyleKit::systemFont(13, QFont::Medium));
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title, 0, Qt::AlignVCenter);

    m_capsule = new CapsuleChrome(content, QMargins(11, 4, 11, 4), this);
    m_capsule->setAccessibleName(m_title->text());
    m_outer = new QHBoxLayout(this);
    m_outer->setSpacing(0);
    m_outer->addWidget(m_capsule, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Drawn for 2x screens, which looks as sharp on 1x ones.
    m_mark->setPixmap(AppIcon::pixmap(kMarkSize, 2.0));
    restyle(ThemeStore::shared().resolvedDark());
    connect(&ThemeStore::shared(), &ThemeStore::modeChanged, this,
            [this] { restyle(ThemeStore::shared().resolvedDark()); });
}

void TitleCapsule::restyle(bool dark)
{
    m_outer->setContentsMargins(kRowInset + (dark ? kLeadingDark : kLeadingLight), 0, 0, 0);
    StyleKit::setTextColor(m_title, AppAppearance::palette(dark).color(QPalette::WindowText));
}
