#pragma once

#include "l10n/AppLanguage.h"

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

// The view of one row: keys right-aligned in a 108-pixel monospaced column, the action wrapping
// beside them.
QWidget* makeRow(const Row& row, QWidget* parent);

// Opens a new panel on every call, in the run's language (or `lang`), and returns it; the panel
// deletes itself when closed.
QWidget* present();
QWidget* present(AppLanguage lang);

}  // namespace ShortcutsGuide
