/*
 * Shows one file's tags and turns clicks and typing into calls on the window state. setFile stores
 * the file and rebuilds the chips and group rows from it, then refreshControls brings the field
 * and buttons into line. The callbacks carry no file of their own: they read m_file when they fire
 * and do nothing if it is empty. The draft text lives in the window state, so typing goes there
 * first and comes back through tagDraftChanged.
 */
#include "main/TagEditorCard.h"

#include "main/FlowTags.h"

#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "store/VaultManager.h"
#include "tagging/GroupTransitionRow.h"
#include "tagging/TagGroup.h"
#include "widgets/ControlFlowLayout.h"
#include "widgets/SpinnerButton.h"
#include "widgets/StyleKit.h"
#include "widgets/WrappingButton.h"
#include "window/ContentViewState.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TagEditorCard::TagEditorCard(ContentViewState& state, QWidget* parent) : DetailCard(parent), m_state(state)
{
    setObjectName(QStringLiteral("tagEditorCard"));
    const AppLanguage lang = state.language().language();
    const auto t = [lang](const char* key) { return L10n::t(QString::fromLatin1(key), lang); };
    column()->addWidget(headline(t("tags.title"), this));
    column()->addWidget(note(t("tags.hint"), true, this));
    m_chips = new FlowTags(this);
    column()->addWidget(m_chips);
    m_groups = new QWidget(this);
    auto* groups = new QVBoxLayout(m_groups);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(kSpacing);
    column()->addWidget(m_groups);

    // The field takes the row's width; when that leaves it too little, the buttons go under it.
    auto* row = new ControlFlowLayout;
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(t("tags.addPlaceholder"));
    m_field->setToolTip(m_field->placeholderText());
    m_add = new WrappingButton(t("tags.add"), this);
    m_supplement = new SpinnerButton(t("tags.supplement"), true, this);
    m_supplement->setToolTip(t("tags.supplementHelp"));
    m_field->setMinimumWidth(kFieldWidth);
    row->addWidget(m_field, true);
    row->addWidget(m_add);
    row->addWidget(m_supplement);
    column()->addLayout(row);

    // textEdited fires for the user's typing but not for setText, so refreshControls can write the
    // draft into the field without sending it back to the state.
    connect(m_field, &QLineEdit::textEdited, &state, &ContentViewState::setTagDraft);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_file) m_state.addTag(*m_file);
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (m_file) m_state.addTag(*m_file);
    });
    connect(m_supplement, &QPushButton::clicked, this, [this] {
        if (m_file) m_state.supplementTags(*m_file);
    });
    connect(&state, &ContentViewState::tagDraftChanged, this, &TagEditorCard::refreshControls);
    connect(&state, &ContentViewState::supplementingFileIDChanged, this, &TagEditorCard::refreshControls);
    // Has to come last: it fills the chips and ends in refreshControls, which touches the field
    // and both buttons.
    setFile(std::nullopt);
}

void TagEditorCard::setFile(const std::optional<VaultFile>& file)
{
    m_file = file;
    const QString empty = L10n::t(QStringLiteral("tags.empty"), m_state.language().language());
    m_chips->setTags(file ? file->tags : QStringList(), empty, [this](const QString& tag) {
        if (m_file) m_state.removeTag(*m_file, tag);
    });
    // Direct children only: these are the rows, and whatever lies inside a row goes with it.
    // deleteLater keeps a row alive until control is back in the event loop, so a rebuild started
    // from a row's own callback does not destroy it mid-call. Hiding takes it out of sight until
    // then.
    for (QWidget* old : m_groups->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    if (file) {
        for (const TagGroup& group : m_state.relevantTagGroups(*file)) {
            auto* row = new GroupTransitionRow(
                group, m_state.vault().currentGroupMember(file->tags, group),
                [this](const QString& member) {
                    if (m_file) m_state.pickGroupMember(*m_file, member);
                },
                [this, group] {
                    if (m_file) m_state.clearGroupMembers(*m_file, group);
                },
                m_groups);
            m_groups->layout()->addWidget(row);
        }
    }
    refreshControls();
}

void TagEditorCard::refreshControls()
{
    // Written only when it differs, since setText moves the cursor to the end and would disturb
    // someone typing in the middle of the word.
    if (m_field->text() != m_state.tagDraft()) m_field->setText(m_state.tagDraft());
    const std::optional<qint64> supplementing = m_state.supplementingFileID();
    m_field->setEnabled(m_file.has_value());
    m_add->setEnabled(m_file.has_value() && m_state.canAddTag());
    // A run for any file disables the button, but it spins only on the card of that file. With
    // file 7 being supplemented, a card showing 9 has it disabled and still, a card showing 7
    // disabled and spinning.
    m_supplement->setEnabled(m_file.has_value() && !supplementing);
    m_supplement->setSpinning(m_file && supplementing == m_file->id);
}
