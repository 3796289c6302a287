#pragma once

#include "l10n/AppLanguage.h"

#include <QWidget>

class ContentViewState;
class QLabel;
class QListView;
class QToolButton;
class TagListModel;
class TagRowDelegate;

// The sidebar's tag list under its header row. Normal mode: "Search Tags" with the Batch button,
// rows that select a tag or ask to delete it. Batch mode: the number of chosen tags with Select
// All, Delete Selected and Cancel, rows that choose tags. Rows are made only as they scroll into
// view.
class TagListPane : public QWidget {
    Q_OBJECT
public:
    explicit TagListPane(ContentViewState& state, QWidget* parent = nullptr);

    QLabel* headerTitle() const { return m_title; }
    // The header's text in full; the label shows it cut short with an ellipsis when the buttons
    // leave too little room.
    const QString& headerText() const { return m_titleText; }
    QToolButton* batchButton() const { return m_batch; }
    QToolButton* selectAllButton() const { return m_selectAll; }
    QToolButton* deleteButton() const { return m_delete; }
    QToolButton* cancelButton() const { return m_cancel; }
    QLabel* emptyLabel() const { return m_empty; }
    QListView* list() const { return m_list; }
    TagListModel* model() const { return m_model; }
    // The list's own rectangle of a row, in the list's viewport.
    QRect rowRect(int row) const;

    void restyle(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHeader();
    void fitTitle();
    void showRows();

    ContentViewState& m_state;
    AppLanguage m_lang;
    QLabel* m_title;
    QString m_titleText;
    QToolButton* m_batch;
    QToolButton* m_selectAll;
    QToolButton* m_delete;
    QToolButton* m_cancel;
    QLabel* m_empty;
    QListView* m_list;
    TagListModel* m_model;
    TagRowDelegate* m_delegate;
};
