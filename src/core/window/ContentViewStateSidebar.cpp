// What the sidebar's search field and tag list do to the window.
#include "window/ContentViewState.h"

#include "foundation/Text.h"
#include "store/VaultManager.h"

#include <algorithm>

QList<TagStat> ContentViewState::batchVisibleTags() const
{
    const QList<TagStat>& all = m_vault.tagStats();
    return m_tagBatchMode ? filteredTags(all, m_tagBatchFilter) : all;
}

// Keeps the tags whose name or one of whose aliases contains the filter, ignoring case, in their
// given order. A blank filter keeps them all.
QList<TagStat> ContentViewState::filteredTags(const QList<TagStat>& tags, const QString& filter)
{
    // Blanks only: a line break typed into the filter stays part of it.
    const QString query = Text::lowercased(Text::trimmedWhitespace(filter));
    if (query.isEmpty()) return tags;
    QList<TagStat> listed;
    for (const TagStat& tag : tags) {
        const bool hit = Text::lowercased(tag.name).contains(query) ||
                         std::any_of(tag.aliases.cbegin(), tag.aliases.cend(), [&](const QString& alias) {
                             return Text::lowercased(alias).contains(query);
                         });
        if (hit) listed.append(tag);
    }
    return listed;
}

// In batch mode submitting chooses the listed tags and leaves the search itself untouched.
void ContentViewState::submitSearch()
{
    if (m_tagBatchMode) {
        chooseAllListedTags();
        return;
    }
    handleSearchSubmit();
}

void ContentViewState::handleSearchSubmit() { applySearchDraft(m_searchDraft); }

bool ContentViewState::canClearSearch() const
{
    if (m_tagBatchMode) return !m_tagBatchFilter.isEmpty();
    return !m_selectedTagNames.isEmpty() || !m_searchDraft.isEmpty();
}

// In batch mode only the batch filter is emptied. Otherwise the tags, the date range and the draft
// are all reset before the file selection is pruned, so that pruning meets the filters in their
// final state.
void ContentViewState::clearSearch()
{
    if (m_tagBatchMode) {
        setTagBatchFilter(QString());
        return;
    }
    setSelectedTagNames({});
    setActiveDateFilter(std::nullopt);
    setSearchDraft(QString());
    pruneFileSelection();
}

void ContentViewState::clearDateFilter()
{
    setActiveDateFilter(std::nullopt);
    pruneFileSelection();
}

// Toggles a tag by dropping the selected names it matches. If none was dropped, the lengths are
// equal and the tag was not selected, so it is added: with a and b selected, a click on b leaves
// a, and a click on c gives a, b, c.
void ContentViewState::selectTag(const TagStat& tag)
{
    QStringList kept;
    for (const QString& name : std::as_const(m_selectedTagNames)) {
        if (!tag.matchesQuery(name)) kept.append(name);
    }
    if (kept.size() == m_selectedTagNames.size()) kept.append(tag.name);
    setSelectedTagNames(kept);
    rewriteSearchDraft();
    pruneFileSelection();
}

void ContentViewState::enterTagBatchMode()
{
    setTagBatchMode(true);
    setTagBatchFilter(QString());
    setTagBatchSelection({});
}

void ContentViewState::leaveTagBatchMode()
{
    setTagBatchMode(false);
    setTagBatchSelection({});
    setTagBatchFilter(QString());
}

// Adds to the choice instead of replacing it, so tags chosen under an earlier filter stay chosen.
void ContentViewState::chooseAllListedTags()
{
    QSet<QString> chosen = m_tagBatchSelection;
    for (const TagStat& tag : batchVisibleTags()) chosen.insert(tag.id());
    setTagBatchSelection(chosen);
}

void ContentViewState::toggleBatchTag(const TagStat& tag)
{
    QSet<QString> chosen = m_tagBatchSelection;
    const QString id = tag.id();
    // remove returns false for an id that is not in the set, and only then is it inserted.
    if (!chosen.remove(id)) chosen.insert(id);
    setTagBatchSelection(chosen);
}

void ContentViewState::deleteBatchTags()
{
    // The tags as they were: their words leave the search text with them (see confirmDeleteTag).
    const QList<TagStat> known = m_vault.tagStats();
    // Names are collected from the store's present tags, so a chosen id that has no tag there any
    // more is ignored. If none is left, nothing is removed and batch mode stays on.
    QStringList names;
    for (const TagStat& tag : known) {
        if (m_tagBatchSelection.contains(tag.id())) names.append(tag.name);
    }
    if (names.isEmpty()) return;
    m_vault.removeTagsFromAllFiles(names);
    // Lowercased on both sides, so a selected name leaves the selection even when its case differs
    // from the deleted tag's.
    QSet<QString> removed;
    for (const QString& name : std::as_const(names)) removed.insert(Text::lowercased(name));
    QStringList kept;
    for (const QString& selected : std::as_const(m_selectedTagNames)) {
        if (!removed.contains(Text::lowercased(selected))) kept.append(selected);
    }
    setSelectedTagNames(kept);
    rewriteSearchDraft(known);
    pruneFileSelection();
    setTagBatchConfirm(false);
    // Comes last, because it empties the batch selection that the loop above reads.
    leaveTagBatchMode();
}
