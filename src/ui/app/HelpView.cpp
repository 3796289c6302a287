/*
 * Shows the help texts as one scrolling page: icon and titles, the topic groups, the shortcuts and
 * the feedback lines. rebuild() creates the whole page for the current language from HelpCopy and
 * swaps it in, at construction and on a language change. Topic groups and shortcuts share block(),
 * which lays out two-column rows and differs between them only in the left font and in whether the
 * right column wraps.
 */
#include "app/HelpView.h"

#include "app/AboutView.h"
#include "app/AppIcon.h"
#include "widgets/StyleKit.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Width of the left column in pixels. With the 8 pixels of row spacing the right column starts 148
// pixels into a block, so all blocks line up.
constexpr int kColumn = 140;

QLabel* label(const QString& text, const QFont& font, bool secondary, bool wrap, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // Keeps Qt from detecting rich text, so characters such as < in a help text appear literally.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (secondary) StyleKit::setTextColor(l, StyleKit::secondary(l->palette()));
    return l;
}

// A title over rows of a fixed-width left column and a right column.
QWidget* block(const QString& title, const QList<std::pair<QString, QString>>& rows, const QFont& leftFont,
               bool wrapRight, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = label(title, StyleKit::systemFont(12, QFont::DemiBold), true, false, view);
    heading->setObjectName(QStringLiteral("blockTitle"));
    column->addWidget(heading);
    auto* list = new QVBoxLayout;
    list->setSpacing(6);
    for (const auto& [left, right] : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* term = label(left, leftFont, false, true, view);
        term->setFixedWidth(kColumn);
        term->setObjectName(QStringLiteral("term"));
        auto* detail = label(right, StyleKit::systemFont(13), true, wrapRight, view);
        detail->setObjectName(QStringLiteral("detail"));
        // Takes what is left of the row and grows downwards as it wraps.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The Ignored width lets the layout disregard the text's own width, so a long line cannot
        // push the page wider than the view. Replacing the label's policy also drops the
        // height-for-width flag that word wrapping had set, so it is set again here; without it
        // wrapped text could be cut off at the bottom.
        policy.setHeightForWidth(wrapRight);
        detail->setSizePolicy(policy);
        line->addWidget(term, 0, Qt::AlignTop);
        line->addWidget(detail, 1, Qt::AlignTop);
        list->addLayout(line);
    }
    column->addLayout(list);
    return view;
}

}  // namespace

HelpView::HelpView(AppLanguage lang, QWidget* parent) : QScrollArea(parent), m_lang(lang)
{
    setFixedSize(kSize);
    // The page takes the width of the viewport, which is what makes the right column wrap; there
    // is no horizontal scroll bar to reach anything wider.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rebuild();
}

void HelpView::setLanguage(AppLanguage lang)
{
    // An unchanged language keeps the page, and with it the scroll position.
    if (lang == m_lang) return;
    m_lang = lang;
    rebuild();
}

QWidget* HelpView::makeGroupBlock(const HelpCopy::Group& group, QWidget* parent)
{
    QList<std::pair<QString, QString>> rows;
    for (const HelpCopy::Item& item : group.items) rows.append({item.term, item.detail});
    return block(group.title, rows, StyleKit::systemFont(13, QFont::Medium), true, parent);
}

// Uses a fixed-width font for the keys and keeps each action on a single line, unlike the topic
// groups, whose explanations wrap.
QWidget* HelpView::makeShortcutBlock(AppLanguage lang, QWidget* parent)
{
    QList<std::pair<QString, QString>> rows;
    for (const HelpCopy::ShortcutRow& row : HelpCopy::shortcutRows(lang)) rows.append({row.keys, row.action});
    return block(HelpCopy::shortcutsGroupTitle(lang), rows, StyleKit::fixedFont(13, QFont::Medium), false, parent);
}

// Every widget of the page is made anew, so pointers to its labels or blocks do not survive a
// language change.
void HelpView::rebuild()
{
    // Has no parent until setWidget() hands it to the scroll area, so the old page stays in place
    // while this one is built.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("helpPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(22);

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* icon = new QLabel(page);
    // The application's window icon is preferred; AppIcon supplies the picture only when none is
    // set.
    const QIcon appIcon = QApplication::windowIcon();
    icon->setPixmap(appIcon.isNull() ? AppIcon::pixmap(40, devicePixelRatioF())
                                     : appIcon.pixmap(QSize(40, 40), devicePixelRatioF()));
    icon->setFixedSize(40, 40);
    // An icon may deliver a pixmap smaller than requested; this stretches it to the full 40 by 40.
    icon->setScaledContents(true);
    top->addWidget(icon, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = label(HelpCopy::title(m_lang), StyleKit::systemFont(18, QFont::DemiBold), false, false, page);
    title->setObjectName(QStringLiteral("title"));
    titles->addWidget(title);
    titles->addWidget(label(AboutView::versionLine(), StyleKit::systemFont(12), true, false, page));
    top->addLayout(titles);
    top->addStretch(1);
    header->addLayout(top);
    auto* subtitle = label(HelpCopy::subtitle(m_lang), StyleKit::systemFont(13), true, true, page);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    header->addWidget(subtitle);
    column->addLayout(header);

    column->addWidget(StyleKit::divider(page));
    for (const HelpCopy::Group& group : HelpCopy::groups(m_lang)) {
        QWidget* view = makeGroupBlock(group, page);
        view->setObjectName(QStringLiteral("group"));
        column->addWidget(view);
    }
    QWidget* shortcuts = makeShortcutBlock(m_lang, page);
    shortcuts->setObjectName(QStringLiteral("shortcuts"));
    column->addWidget(shortcuts);
    column->addWidget(StyleKit::divider(page));

    auto* feedback = new QVBoxLayout;
    feedback->setSpacing(6);
    feedback->addWidget(
        label(HelpCopy::feedbackTitle(m_lang), StyleKit::systemFont(12, QFont::DemiBold), true, false, page));
    auto* detail = label(HelpCopy::feedbackDetail(m_lang), StyleKit::systemFont(13), true, true, page);
    detail->setObjectName(QStringLiteral("feedbackDetail"));
    feedback->addWidget(detail);
    column->addLayout(feedback);
    // Takes up spare height, so that a short page stays at the top instead of spreading its
    // blocks.
    column->addStretch(1);

    // takeWidget() passes ownership back, so the old page has to be deleted here; on the first
    // build it is null and the delete does nothing. The deletion is immediate, so rebuild() must
    // not be called from an event handler of a widget on that page.
    QWidget* old = takeWidget();
    setWidget(page);
    delete old;
}
