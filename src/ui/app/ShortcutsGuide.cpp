/*
 * Lays out groups of shortcuts as a floating panel. groups() yields the texts, keysColumnWidth()
 * measures them for one shared column, makeRow() turns a row into a widget, and present() joins
 * these, fixes the widths and shows the result. The key texts are written by hand and not read
 * from the menu actions, so a shortcut changed in PlivetCommands.cpp has to be changed here too.
 */
#include "app/ShortcutsGuide.h"

#include "app/AppAppearance.h"
#include "app/InlineText.h"
#include "app/WindowPlacement.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace ShortcutsGuide {

QString title(AppLanguage lang)
{
    return InlineText{"Keyboard Shortcuts", "キーボードショートカット", "快捷键指南", "快速鍵指南"}.in(lang);
}

QList<Group> groups(AppLanguage lang)
{
    auto row = [lang](const char* keys, InlineText action) { return Row{QString::fromLatin1(keys), action.in(lang)}; };
    // One row covers the three view modes, so these names must stay in the order of the keys
    // Ctrl+1, Ctrl+2 and Ctrl+3.
    const QString views = QStringList{InlineText{"Grid View", "グリッド表示", "网格视图", "格狀顯示"}.in(lang),
                                      InlineText{"List View", "リスト表示", "列表视图", "列表顯示"}.in(lang),
                                      InlineText{"Tag Tree View", "ツリー表示", "标签树视图", "標籤樹顯示"}.in(lang)}
                              .join(QStringLiteral(" / "));
    return {
        {InlineText{"Files & Vault", "ファイルと Vault", "文件与 Vault", "檔案與 Vault"}.in(lang),
         {
             row("Ctrl+N", {"New Vault", "新規 Vault", "新建 Vault", "新增 Vault"}),
             row("Ctrl+O", {"Open Vault folder", "Vault フォルダを開く", "打开 Vault 文件夹", "打開 Vault 資料夾"}),
             row("Ctrl+I", {"Import Files", "ファイルを取り込む", "导入文件", "匯入檔案"}),
         }},
        {InlineText{"Panels & Views", "パネルと表示", "面板与视图", "面板與顯示"}.in(lang),
         {
             row("Ctrl+,", {"Preferences", "環境設定", "偏好设置", "偏好設定"}),
             row("Ctrl+Alt+E", {"Batch Edit EXIF", "EXIF を一括編集", "批量修改 EXIF", "批次修改 EXIF"}),
             row("Ctrl+Alt+I",
                 {"Toggle AI Inspector", "AI アシスタントパネルの切替", "切换 AI 助手面板", "切換 AI 助手面板"}),
             row("Ctrl+Shift+S", {"Toggle Sidebar", "サイドバー切替", "切换侧边栏", "切換側邊欄"}),
             row("Ctrl+Shift+R", {"Toggle Right Panel", "右パネルの表示切替", "隐藏或显示右栏", "隱藏或顯示右側欄"}),
             Row{QStringLiteral("Ctrl+Shift+B"), L10n::t(QStringLiteral("panel.bottom"), lang)},
             Row{QStringLiteral("Ctrl+1 / Ctrl+2 / Ctrl+3"), views},
         }},
        {InlineText{"General", "一般", "通用", "一般"}.in(lang),
         {
             row("Ctrl+W", {"Close Window", "ウインドウを閉じる", "关闭窗口", "關閉視窗"}),
             row("Ctrl+Q", {"Quit Plivet", "Plivet を終了", "退出 Plivet", "結束 Plivet"}),
         }},
    };
}

QFont keysFont() { return StyleKit::fixedFont(12, QFont::Medium); }

int keysColumnWidth(const QList<Group>& groups)
{
    const QFontMetrics metrics(keysFont());
    int width = 108;
    // Measures with the font makeRow() uses, plus 2 pixels to spare. A text 131 pixels wide gives
    // a column of 133, while one of 90 leaves the minimum of 108.
    for (const Group& group : groups)
        for (const Row& row : group.rows) width = std::max(width, metrics.horizontalAdvance(row.keys) + 2);
    return width;
}

QWidget* makeRow(const Row& row, QWidget* parent, int keysWidth)
{
    auto* view = new QWidget(parent);
    auto* line = new QHBoxLayout(view);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);

    auto* keys = new QLabel(row.keys, view);
    keys->setFont(keysFont());
    keys->setTextFormat(Qt::PlainText);
    keys->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // The same fixed width in each row makes the action texts start at one left edge.
    keys->setFixedWidth(keysWidth);
    keys->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    keys->setObjectName(QStringLiteral("keys"));

    auto* action = new QLabel(row.action, view);
    action->setFont(StyleKit::systemFont(12));
    action->setTextFormat(Qt::PlainText);
    action->setWordWrap(true);
    action->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Setting a policy replaces the label's own, so height-for-width is switched on again here;
    // with it the layout can give a wrapped text the height it needs at its actual width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    action->setSizePolicy(policy);
    action->setObjectName(QStringLiteral("action"));
    StyleKit::setTextColor(action, StyleKit::secondary(view->palette()));

    // Both lines start on the same baseline: the two fonts share their top, so equal tops suffice.
    line->addWidget(keys, 0, Qt::AlignTop);
    line->addWidget(action, 1, Qt::AlignTop);
    return view;
}

QWidget* present() { return present(LanguageStore::shared().language()); }

QWidget* present(AppLanguage lang)
{
    // A heads-up panel: always dark, floating above the main window.
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                           Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    // The panel has no parent to free it, so closing it must. The pointer returned to the caller
    // is invalid from then on.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAttribute(Qt::WA_ShowWithoutActivating, false);
    // Set before the children are made: they inherit this palette, and the secondary text colours
    // below are computed from it.
    panel->setPalette(AppAppearance::palette(true));
    panel->setAutoFillBackground(true);
    panel->setWindowTitle(title(lang));

    auto* root = new QVBoxLayout(panel);
    root->setSpacing(18);
    root->setContentsMargins(24, 20, 24, 22);
    // Holds the window at the layout's size hint, so its width follows from the fixed widths given
    // to the children further down.
    root->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QLabel(title(lang), panel);
    heading->setFont(StyleKit::systemFont(15, QFont::DemiBold));
    heading->setObjectName(QStringLiteral("heading"));
    root->addWidget(heading);

    const QList<Group> all = groups(lang);
    // Measured over all groups at once, so that the keys columns line up from one group to the
    // next.
    const int keysWidth = keysColumnWidth(all);
    for (const Group& group : all) {
        auto* section = new QVBoxLayout;
        section->setSpacing(8);
        auto* header = new QLabel(group.title, panel);
        header->setFont(StyleKit::systemFont(11, QFont::DemiBold));
        header->setObjectName(QStringLiteral("groupTitle"));
        StyleKit::setTextColor(header, StyleKit::secondary(panel->palette()));
        section->addWidget(header);
        for (const Row& row : group.rows) section->addWidget(makeRow(row, panel, keysWidth));
        root->addLayout(section);
    }

    // 480 wide; as tall as the rows need at that width.
    const int width = 480;
    // 480 less the two side margins of 24 leaves 432. With a keys column of 108 and the spacing of
    // 12, an action text has 312 pixels before it wraps.
    const int contentWidth = width - 24 - 24;
    // Rows and labels are all direct children of the panel, but only the rows have a layout of
    // their own; that test picks them out. The heading therefore gets its width separately.
    for (QWidget* rowView : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (rowView->layout()) rowView->setFixedWidth(contentWidth);
    heading->setFixedWidth(contentWidth);

    // The size has to be final before the panel is centred, and it depends on the widths set just
    // above.
    panel->adjustSize();
    WindowPlacement::centreOnScreen(panel);
    panel->show();
    panel->raise();
    panel->activateWindow();
    return panel;
}

}  // namespace ShortcutsGuide
