#pragma once

#include "l10n/AppLanguage.h"
#include "tagging/TagGroup.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The groups tab of the rules sheet: edits the sheet's working list of tag groups (name, member
// tags, add, delete). Every edit goes straight into the list and is reported; nothing is stored
// here. There is no control for `enabled` and no reordering; names are kept as typed.
class TagGroupsSection : public QWidget {
    Q_OBJECT
public:
    explicit TagGroupsSection(const QList<TagGroup>& drafts, AppLanguage lang, QWidget* parent = nullptr);

    QList<TagGroup> drafts() const { return m_drafts; }
    void setDrafts(const QList<TagGroup>& drafts);
    AppLanguage language() const { return m_lang; }
    void setLanguage(AppLanguage lang);

    // Appends a new group (new id, empty name, no tags, enabled).
    void addGroup();
    // Removes every group with this id.
    void removeGroup(const QUuid& id);

    // The row widgets, in list order (each holds a name field, a TagListField and a delete button).
    QList<QWidget*> rows() const { return m_rows; }
    QToolButton* addButton() const { return m_add; }
    QLabel* emptyHint() const { return m_empty; }

Q_SIGNALS:
    void draftsChanged();

private:
    // Builds the row of one group and adds it below the others.
    void appendRow(const TagGroup& group);
    void rebuildRows();
    void retranslate();
    void updateEmptyHint();

    QList<TagGroup> m_drafts;
    AppLanguage m_lang;
    QLabel* m_explain;
    QLabel* m_empty;
    QWidget* m_emptyBox = nullptr;
    QVBoxLayout* m_rowsLayout;
    QToolButton* m_add;
    QList<QWidget*> m_rows;
};
