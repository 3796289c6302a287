/*
 * Keeps a copy of the tags to list and answers the view from it. Changes to which tags are listed
 * reset the whole model through reload, while changes to the selection only repaint the marks
 * through remark. The marks are not stored: isMarked asks the window state at each call.
 */
#include "main/TagListModel.h"

#include "store/VaultManager.h"
#include "window/ContentViewState.h"

#include <algorithm>

TagListModel::TagListModel(ContentViewState& state, QObject* parent) : QAbstractListModel(parent), m_state(state)
{
    connect(&m_state.vault(), &VaultManager::filesChanged, this, &TagListModel::reload);
    connect(&m_state, &ContentViewState::tagBatchModeChanged, this, &TagListModel::reload);
    // Outside batch mode a filter change leaves the rows alone; entering the mode reloads them
    // anyway.
    connect(&m_state, &ContentViewState::tagBatchFilterChanged, this, [this] {
        if (m_state.tagBatchMode()) reload();
    });
    connect(&m_state, &ContentViewState::tagBatchSelectionChanged, this, &TagListModel::remark);
    connect(&m_state, &ContentViewState::selectedTagNamesChanged, this, &TagListModel::remark);
    m_rows = m_state.batchVisibleTags();
}

int TagListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

bool TagListModel::isMarked(const TagStat& tag) const
{
    // Batch choices are held by tag id, the normal selection by names, so there each selected name
    // is put to the tag's own matching.
    if (m_state.tagBatchMode()) return m_state.tagBatchSelection().contains(tag.id());
    const QStringList& selected = m_state.selectedTagNames();
    return std::any_of(selected.cbegin(), selected.cend(), [&](const QString& name) { return tag.matchesQuery(name); });
}

QVariant TagListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const TagStat& tag = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return tag.name;
    case CountRole: return tag.count;
    case MarkedRole: return isMarked(tag);
    case BatchRole: return m_state.tagBatchMode();
    default: return {};
    }
}

void TagListModel::reload()
{
    beginResetModel();
    m_rows = m_state.batchVisibleTags();
    endResetModel();
}

void TagListModel::remark()
{
    // With no rows the last index would be row -1, which is not a valid range to announce.
    if (m_rows.isEmpty()) return;
    Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {MarkedRole});
}
