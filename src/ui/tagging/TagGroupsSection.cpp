/*
 * Shows an editable list of tag groups, one row per group, and writes each edit straight into its
 * own copy of the list. m_rows and m_drafts run parallel, and a row finds its group by its current
 * position in m_rows. Adding and removing touch single rows, while setDrafts() replaces them all.
 * Changes to the list are announced through draftsChanged(), and the owner reads the result with
 * drafts().
 */
#include "tagging/TagGroupsSection.h"

#include "l10n/L10n.h"
#include "tagging/TagListField.h"
#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TagGroupsSection::TagGroupsSection(const QList<TagGroup>& drafts, AppLanguage lang, QWidget* parent)
    : QWidget(parent), m_drafts(drafts), m_lang(lang), m_explain(new QLabel(this)), m_empty(new QLabel),
      m_rowsLayout(new QVBoxLayout), m_add(StyleKit::smallButton(QStringLiteral("plus"), QString(), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    StyleKit::makeWrappingCaption(m_explain);
    m_explain->setObjectName(QStringLiteral("groupsExplain"));
    column->addWidget(m_explain);
    StyleKit::makeWrappingCaption(m_empty);
    m_empty->setObjectName(QStringLiteral("groupsEmpty"));
    m_emptyBox = new QWidget(this);
    auto* emptyBox = new QVBoxLayout(m_emptyBox);
    emptyBox->setContentsMargins(0, 24, 0, 24);
    emptyBox->addWidget(m_empty);
    column->addWidget(m_emptyBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    column->addLayout(m_rowsLayout);
    m_add->setObjectName(QStringLiteral("addGroupButton"));
    // Puts the text that retranslate() sets next to the plus symbol.
    m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    column->addWidget(m_add, 0, Qt::AlignLeft);
    column->addStretch(1);
    connect(m_add, &QToolButton::clicked, this, &TagGroupsSection::addGroup);
    // There are no rows yet at this point; appendRow() gives its fields their placeholders itself,
    // in the current language.
    retranslate();
    rebuildRows();
}

void TagGroupsSection::setDrafts(const QList<TagGroup>& drafts)
{
    // An equal list keeps the present widgets, and with them the cursor and focus of a field being
    // edited, and sends no signal.
    if (drafts == m_drafts) return;
    m_drafts = drafts;
    rebuildRows();
    Q_EMIT draftsChanged();
}

void TagGroupsSection::setLanguage(AppLanguage lang)
{
    if (lang == m_lang) return;
    m_lang = lang;
    retranslate();
}

void TagGroupsSection::retranslate()
{
    m_explain->setText(L10n::t(QStringLiteral("groups.explain"), m_lang));
    m_empty->setText(L10n::t(QStringLiteral("groups.empty"), m_lang));
    m_add->setText(StyleKit::buttonText(L10n::t(QStringLiteral("groups.add"), m_lang)));
    for (QWidget* row : std::as_const(m_rows)) {
        // Fetched by name and used unchecked, so the name must match the one set in appendRow().
        // Placeholders change in place; names and tags the user has entered stay.
        row->findChild<QLineEdit*>(QStringLiteral("groupNameField"))
            ->setPlaceholderText(L10n::t(QStringLiteral("groups.namePlaceholder"), m_lang));
        row->findChild<TagListField*>()->setPlaceholder(L10n::t(QStringLiteral("groups.tagsPlaceholder"), m_lang));
    }
}

void TagGroupsSection::addGroup()
{
    const TagGroup group;
    m_drafts.append(group);
    // The draft goes in first and the row after it, both at the end, which keeps their indexes
    // equal.
    appendRow(group);
    updateEmptyHint();
    Q_EMIT draftsChanged();
}

void TagGroupsSection::removeGroup(const QUuid& id)
{
    bool removed = false;
    // Backwards, so that removals do not shift entries still to be checked; draft and row leave at
    // the same index.
    for (qsizetype i = m_drafts.size() - 1; i >= 0; --i) {
        if (m_drafts.at(i).id != id) continue;
        m_drafts.removeAt(i);
        QWidget* row = m_rows.takeAt(i);
        // The row's own button may have sent this: it goes once the event is done.
        row->hide();
        row->deleteLater();
        removed = true;
    }
    // An unknown id stays silent, and several groups removed under one id are reported once.
    if (!removed) return;
    updateEmptyHint();
    Q_EMIT draftsChanged();
}

void TagGroupsSection::appendRow(const TagGroup& group)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("groupRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    auto* name = new QLineEdit(group.name, row);
    name->setObjectName(QStringLiteral("groupNameField"));
    name->setFixedWidth(130);
    name->setFont(StyleKit::body());
    name->setPlaceholderText(L10n::t(QStringLiteral("groups.namePlaceholder"), m_lang));
    line->addWidget(name, 0, Qt::AlignVCenter);

    auto* tags = new TagListField(L10n::t(QStringLiteral("groups.tagsPlaceholder"), m_lang), group.tags, row);
    line->addWidget(tags, 1, Qt::AlignVCenter);

    auto* remove = StyleKit::smallButton(QStringLiteral("trash"), QString(), row);
    remove->setObjectName(QStringLiteral("deleteGroupButton"));
    line->addWidget(remove, 0, Qt::AlignVCenter);

    // Rows are found by position at the time of the edit: positions follow the list.
    connect(name, &QLineEdit::textChanged, this, [this, row](const QString& text) {
        const qsizetype i = m_rows.indexOf(row);
        // The index test comes first because a row already taken out gives -1. The comparison
        // keeps an unchanged value from being reported as an edit.
        if (i < 0 || m_drafts[i].name == text) return;
        m_drafts[i].name = text;
        Q_EMIT draftsChanged();
    });
    connect(tags, &TagListField::tagsChanged, this, [this, row](const QStringList& list) {
        const qsizetype i = m_rows.indexOf(row);
        if (i < 0 || m_drafts[i].tags == list) return;
        m_drafts[i].tags = list;
        Q_EMIT draftsChanged();
    });
    // The handler keeps its own copy of the id, since `group` is a reference that may be gone by
    // the time of the click.
    const QUuid id = group.id;
    connect(remove, &QToolButton::clicked, this, [this, id] { removeGroup(id); });

    m_rowsLayout->addWidget(row);
    // A child widget created after its parent is on screen starts out hidden.
    row->show();
    m_rows.append(row);
}

// Sends no signal itself; setDrafts() does that afterwards, and the constructor needs none. Old
// rows are hidden at once, as deleteLater() leaves them alive until control returns to the event
// loop.
void TagGroupsSection::rebuildRows()
{
    for (QWidget* row : std::as_const(m_rows)) {
        row->hide();
        row->deleteLater();
    }
    // Once cleared, a late signal from an old row finds no index and cannot alter the new drafts.
    m_rows.clear();
    for (const TagGroup& group : std::as_const(m_drafts)) appendRow(group);
    updateEmptyHint();
}

// Must run after each change in the number of groups. The box is hidden rather than the label, so
// its margins go too.
void TagGroupsSection::updateEmptyHint() { m_emptyBox->setVisible(m_drafts.isEmpty()); }
