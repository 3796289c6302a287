#pragma once

#include "l10n/AppLanguage.h"

#include <QFont>
#include <QList>
#include <QString>

class QWidget;

// The keyboard shortcuts in a small floating panel, three groups of rows. Texts are written in
// four forms (Japanese, both Chinese scripts, English for the rest) except the bottom-strip row,
// which uses the string table; keys are written as the menus show them ("Ctrl+N").
namespace ShortcutsGuide {

struct Row {
    QString keys;
    QString action;
    bool operator==(const Row&) const = default;
};

struct Group {
    QString title;
    QList<Row> rows;
    bool operator==(const Group&) const = default;
};

QList<Group> groups(AppLanguage lang);
// "Keyboard Shortcuts" in the four forms.
QString title(AppLanguage lang);

// The font of the keys column.
QFont keysFont();
// The keys column's width: 108 pixels, wider when a key combination needs it (the written-out
// modifier names are longer than symbols).
int keysColumnWidth(const QList<Group>& groups);

// The view of one row: keys right-aligned in a monospaced column of `keysWidth`, the action
// wrapping beside them.
QWidget* makeRow(const Row& row, QWidget* parent, int keysWidth = 108);

// Opens a new panel on every call, in the run's language (or `lang`), and returns it; the panel
// deletes itself when closed.
QWidget* present();
QWidget* present(AppLanguage lang);

}  // namespace ShortcutsGuide
