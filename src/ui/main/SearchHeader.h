#pragma once

#include "l10n/AppLanguage.h"

#include <QWidget>

class ContentViewState;
class DateChip;
class QLabel;
class QLineEdit;
class QToolButton;

// The top of the sidebar: the search field through which tags and a date range are picked by
// typing (in the tag list's batch mode it filters the list instead), its clear button, the
// date chip, the multi-tag hint, the workspace line and the counts.
class SearchHeader : public QWidget {
    Q_OBJECT
public:
    explicit SearchHeader(ContentViewState& state, QWidget* parent = nullptr);

    // The field's placeholder: the batch filter's hint in the interface language, else a fixed
    // text for Japanese and the two Chinese scripts and the English one for the rest.
    static QString placeholder(AppLanguage lang, bool batchMode);
    // Always this text, whichever workspace is open.
    static constexpr const char* kWorkspaceLine = "~/Documents/PlivetWorkspace";

    QLabel* vaultTitle() const { return m_vaultTitle; }
    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    DateChip* dateChip() const { return m_chip; }
    QLabel* multiHint() const { return m_hint; }
    QLabel* workspaceLine() const { return m_workspace; }
    QLabel* countsLine() const { return m_counts; }

    void restyle(bool dark);

private:
    void showMode();
    void showText();
    void showSelection();
    void showDateFilter();
    void showCounts();

    ContentViewState& m_state;
    AppLanguage m_lang;
    QLabel* m_vaultTitle;
    QLineEdit* m_field;
    QToolButton* m_clear;
    DateChip* m_chip;
    QLabel* m_hint;
    QLabel* m_workspace;
    QLabel* m_counts;
};
