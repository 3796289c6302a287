#pragma once

#include "l10n/AppLanguage.h"

#include <QStringList>
#include <QWidget>

class ContentViewState;
class FileStripView;
class QLabel;
class QMenu;
class QMessageBox;
class QToolButton;
class SegmentedControl;
class ThumbnailService;

// The canvas column's lower pane: a bar (the title over the visible files, the multi-select
// hint, the clear button of the compared files, the "Move to" menu of the tag groups and the
// view-mode picker) over the file strip, or a line saying why there is nothing to show. A pick
// in the menu waits for a confirmation that says how many files it applies to.
class RelatedStrip : public QWidget {
    Q_OBJECT
public:
    RelatedStrip(ContentViewState& state, ThumbnailService& thumbnails, QWidget* parent = nullptr);

    // The picker's texts: English, Japanese and both Chinese scripts; English for the others.
    static QStringList viewModeTexts(AppLanguage lang);

    QLabel* title() const { return m_title; }
    QLabel* hint() const { return m_hint; }
    QToolButton* clearButton() const { return m_clear; }
    QToolButton* moveButton() const { return m_move; }
    QMenu* moveMenu() const { return m_menu; }
    SegmentedControl* picker() const { return m_picker; }
    FileStripView* strip() const { return m_strip; }
    QLabel* emptyLine() const { return m_empty; }
    // The confirmation while it is shown.
    QMessageBox* confirmation() const { return m_confirm; }

    void restyle(bool dark);

private:
    void refresh();
    void refreshMenu();
    void showConfirmation(bool shown);

    ContentViewState& m_state;
    AppLanguage m_lang;
    QLabel* m_title;
    QLabel* m_hint;
    QToolButton* m_clear;
    QToolButton* m_move;
    QMenu* m_menu;
    SegmentedControl* m_picker;
    FileStripView* m_strip;
    QLabel* m_empty;
    QMessageBox* m_confirm = nullptr;
};
