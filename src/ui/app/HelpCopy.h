#pragma once

#include "l10n/AppLanguage.h"

#include <QList>
#include <QString>

// The help window's texts in the nine interface languages, compiled in (":/ui/help/help.json"):
// a title, a subtitle, twelve topic groups of term and explanation pairs, the shortcut list and
// a line on how to reach support. Built once on first use; main thread.
namespace HelpCopy {

struct Item {
    QString term;
    QString detail;
    bool operator==(const Item&) const = default;
};

struct Group {
    QString title;
    QList<Item> items;
    bool operator==(const Group&) const = default;
};

struct ShortcutRow {
    QString keys;
    QString action;
    bool operator==(const ShortcutRow&) const = default;
};

QString title(AppLanguage lang);
QString subtitle(AppLanguage lang);
QString shortcutsGroupTitle(AppLanguage lang);
QString feedbackTitle(AppLanguage lang);
QString feedbackDetail(AppLanguage lang);
const QList<Group>& groups(AppLanguage lang);
// The keyboard-shortcut guide's rows, flattened; the bottom-strip row from the string table.
QList<ShortcutRow> shortcutRows(AppLanguage lang);

}  // namespace HelpCopy
