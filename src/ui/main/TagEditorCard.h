#pragma once

#include "main/DetailCard.h"
#include "vault/VaultFile.h"

#include <optional>

class ContentViewState;
class FlowTags;
class QLineEdit;
class QPushButton;
class SpinnerButton;

// The selected file's tags: removable chips, a row per tag group the file takes part in, a field
// and button that add a tag, and Smart Retag. Without a file: no chips, no rows, every control
// disabled. The edits are the window state's.
class TagEditorCard : public DetailCard {
    Q_OBJECT
public:
    explicit TagEditorCard(ContentViewState& state, QWidget* parent = nullptr);

    // The add field is never narrower: room for a tag as people type them.
    static constexpr int kFieldWidth = 120;

    void setFile(const std::optional<VaultFile>& file);

    FlowTags* chips() const { return m_chips; }
    QWidget* groupRows() const { return m_groups; }
    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    SpinnerButton* supplementButton() const { return m_supplement; }

private:
    void refreshControls();

    ContentViewState& m_state;
    std::optional<VaultFile> m_file;
    FlowTags* m_chips;
    QWidget* m_groups;
    QLineEdit* m_field;
    QPushButton* m_add;
    SpinnerButton* m_supplement;
};
