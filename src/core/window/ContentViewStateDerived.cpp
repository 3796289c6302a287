// The selections derived from the window's state, and the click rule that changes them.
#include "window/ContentViewState.h"

#include "foundation/Text.h"
#include "store/VaultManager.h"

#include <algorithm>

// Returns the cache once it is sure to belong to the store's present list, so readers start here
// or through a method that does. The cached copy shares the store's buffer and keeps it alive, so
// a later list cannot turn up at the same address and pass for the old one.
ContentViewState::Derived& ContentViewState::derived() const
{
    const QList<VaultFile>& files = m_vault.files();
    // The cache holds a copy of the store's list, so any edit of the store's list gives it a new
    // buffer: the same buffer means the same files.
    if (files.constData() != m_derived.files.constData() || files.size() != m_derived.files.size()) {
        // A fresh Derived drops everything at once, the tag index included, which the two drop
        // methods below leave in place.
        m_derived = Derived{};
        m_derived.files = files;
    }
    return m_derived;
}

// For a change of the tag or date selection. The carriers index stays, because it depends on the
// files alone; the compare results go too, because they are picked out of the visible list.
void ContentViewState::dropSelectionDerived() const
{
    m_derived.visible.reset();
    m_derived.visiblePosition.clear();
    m_derived.selectedTags.reset();
    dropCompareDerived();
}

// The list and the ranks go together: compareFiles fills the ranks only while it builds the list
// and skips ids that already have one, so leftover ranks would keep their old numbers.
void ContentViewState::dropCompareDerived() const
{
    m_derived.compare.reset();
    m_derived.rank.clear();
}

// The files that carry all selected tags and pass the date filter, newest first. The first call
// after a change builds the list and its id-to-position table together. The reference points into
// the cache, so it must not be held across a change of the selection or of the store's files.
const QList<VaultFile>& ContentViewState::visibleFiles() const
{
    Derived& d = derived();
    if (d.visible) return *d.visible;

    // Names that fold to nothing are skipped. If no name is left, the result is the same as with
    // no tag selected: all files, not none.
    QStringList wanted;
    for (const QString& name : m_selectedTagNames) {
        const QString k = Text::foldedKey(name);
        if (!k.isEmpty()) wanted.append(k);
    }
    QList<VaultFile> out;
    if (wanted.isEmpty()) {
        // d.files is the store's present list: its newest-first copy is made once for it.
        out = m_vault.filesNewestFirst();
    } else {
        // Read through const access only: a write access would detach the copy from the store's
        // list, and the next read would take the cache for stale.
        const QList<VaultFile>& files = d.files;
        // Maps each folded tag to the positions of its files. It is built on the first tag query
        // and serves later selections until the store's list changes.
        if (!d.carriers) {
            QHash<QString, QList<qsizetype>> carriers;
            QHash<QString, QString> foldedTag;  // files share their tags: each spelling is folded once
            for (qsizetype i = 0; i < files.size(); ++i) {
                for (const QString& tag : files.at(i).tags) {
                    auto key = foldedTag.constFind(tag);
                    if (key == foldedTag.cend()) key = foldedTag.insert(tag, Text::foldedKey(tag));
                    // Two tags of one file can fold to the same key. As i only grows, a look at
                    // the last entry is enough to list the file once, and the positions stay
                    // ascending, which the binary search below relies on.
                    QList<qsizetype>& at = carriers[*key];
                    if (at.isEmpty() || at.last() != i) at.append(i);
                }
            }
            d.carriers = std::move(carriers);
        }
        // The files carrying every wanted key: the shortest list, kept where the others hold it.
        QList<const QList<qsizetype>*> lists;
        for (const QString& key : std::as_const(wanted)) {
            // A key that no file carries makes the whole result empty. Clearing the lists and
            // stopping gives just that, since the loop further down runs only over a non-empty set
            // of lists.
            const auto at = d.carriers->constFind(key);
            if (at == d.carriers->cend()) {
                lists.clear();
                break;
            }
            lists.append(&*at);
        }
        // With lists of 500, 3 and 40 positions, only the 3 are walked, each looked up in the
        // other two: at most six searches.
        std::sort(lists.begin(), lists.end(), [](const auto* a, const auto* b) { return a->size() < b->size(); });
        if (!lists.isEmpty()) {
            for (const qsizetype position : *lists.first()) {
                const bool everywhere = std::all_of(lists.cbegin() + 1, lists.cend(), [&](const QList<qsizetype>* other) {
                    return std::binary_search(other->cbegin(), other->cend(), position);
                });
                if (everywhere) out.append(files.at(position));
            }
        }
    }
    if (m_activeDateFilter) {
        const DateFilter& range = *m_activeDateFilter;
        out.removeIf([&](const VaultFile& f) { return !range.contains(f.archiveDate()); });
    }
    // The store keeps its files in id order, so newest first is mostly its reverse.
    out = VaultManager::newestFirst(std::move(out));

    // The table is empty at this point, because it is cleared wherever the visible list is
    // dropped.
    for (qsizetype i = 0; i < out.size(); ++i) d.visiblePosition.insert(out.at(i).id, i);  // ids are unique
    d.visible = std::move(out);
    return *d.visible;
}

// Looks among the visible files first, then in the whole store, so a selected file that the
// filters hide is still found. Calling visibleFiles before reading the position table matters, as
// that call brings the table up to date.
std::optional<VaultFile> ContentViewState::selectedFile() const
{
    if (!m_selectedFileID) return std::nullopt;
    const QList<VaultFile>& visible = visibleFiles();
    const auto at = m_derived.visiblePosition.constFind(*m_selectedFileID);
    if (at != m_derived.visiblePosition.cend()) return visible[*at];
    if (const std::optional<qsizetype> position = m_vault.positionOf(*m_selectedFileID))
        return m_vault.files()[*position];
    return std::nullopt;
}

// The compared files that are visible, in the visible order. Ids hidden by the filters stay in
// m_compareIDs but get no rank. With 9, 7, 4 visible and 4 and 9 compared, 9 has rank 0 and 4 has
// rank 1.
const QList<VaultFile>& ContentViewState::compareFiles() const
{
    const QList<VaultFile>& visible = visibleFiles();
    Derived& d = m_derived;
    if (d.compare) return *d.compare;
    QList<VaultFile> out;
    for (const VaultFile& file : visible) {
        if (!m_compareIDs.contains(file.id)) continue;
        if (!d.rank.contains(file.id)) d.rank.insert(file.id, int(out.size()));
        out.append(file);
    }
    d.compare = std::move(out);
    return *d.compare;
}

// Compared files take precedence, even a single one; the selected file counts only when none is
// compared.
QList<VaultFile> ContentViewState::focusFilesForAsk() const
{
    const QList<VaultFile>& compared = compareFiles();
    if (!compared.isEmpty()) return compared;
    if (std::optional<VaultFile> file = selectedFile()) return {*file};
    return {};
}

std::optional<int> ContentViewState::compareRank(const VaultFile& file) const
{
    // Called for its effect: it fills the ranks read on the next line.
    compareFiles();
    const auto at = m_derived.rank.constFind(file.id);
    if (at == m_derived.rank.cend()) return std::nullopt;
    return *at;
}

// Follows the store's order of tags, not the order of selection. A tag matched by two selected
// names is listed once, and a name that matches no tag adds nothing.
const QList<TagStat>& ContentViewState::selectedTags() const
{
    Derived& d = derived();
    if (d.selectedTags) return *d.selectedTags;
    QList<TagStat> out;
    if (!m_selectedTagNames.isEmpty()) {
        for (const TagStat& stat : m_vault.tagStats()) {
            const bool named = std::any_of(m_selectedTagNames.cbegin(), m_selectedTagNames.cend(),
                                           [&](const QString& name) { return stat.matchesQuery(name); });
            if (named) out.append(stat);
        }
    }
    d.selectedTags = std::move(out);
    return *d.selectedTags;
}

void ContentViewState::selectFile(const VaultFile& file, Qt::KeyboardModifiers modifiers)
{
    if (modifiers.testFlag(Qt::ControlModifier)) {
        QSet<qint64> compared = m_compareIDs;
        // remove returns false when the id was not in the set, so the click toggles. The file
        // becomes the selected one either way, also when it has just left the comparison.
        if (!compared.remove(file.id)) compared.insert(file.id);
        setCompareIDs(compared);
        setSelectedFileID(file.id);
        return;
    }
    // Adds the run between the selected file and the clicked one to the comparison: from position
    // 5 to a click on 2, positions 2 to 5 join. Without a selected file the run is the clicked
    // file alone. If either end is not visible, only the selection moves.
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        const QList<VaultFile>& visible = visibleFiles();
        const qint64 anchor = m_selectedFileID.value_or(file.id);
        const auto from = m_derived.visiblePosition.constFind(anchor);
        const auto to = m_derived.visiblePosition.constFind(file.id);
        if (from != m_derived.visiblePosition.cend() && to != m_derived.visiblePosition.cend()) {
            const qsizetype low = std::min(*from, *to);
            const qsizetype high = std::max(*from, *to);
            QSet<qint64> compared = m_compareIDs;
            for (qsizetype i = low; i <= high; ++i) compared.insert(visible[i].id);
            setCompareIDs(compared);
        }
        setSelectedFileID(file.id);
        return;
    }
    // A plain click ends the comparison, and a second one on the same file deselects it.
    setCompareIDs({});
    if (m_selectedFileID == file.id) setSelectedFileID(std::nullopt);
    else setSelectedFileID(file.id);
}
