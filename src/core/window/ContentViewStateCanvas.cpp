// What the canvas column and the related strip do to the window.
#include "window/ContentViewState.h"

#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "store/VaultManager.h"
#include "tagging/TagGroupsStore.h"
#include "vault/DateFilterParser.h"
#include "vault/SearchParser.h"

#include <cctype>

// Serves the canvas column by clearing tags, sending guide questions to the chat, titling and
// filtering the shown files, and adding a tag to many files at once. That last action has two
// steps: pickTransition stores the tag with its target ids and asks for confirmation, and
// performTransition later uses the stored ids even if the visible files have changed meanwhile.
// The title, the targets and the filtered tree draw on visibleFiles(), so they follow the same
// filters.
void ContentViewState::clearSelectedTags()
{
    setSelectedTagNames({});
    const DateFilterParser::Result date = DateFilterParser::parse(m_searchDraft);
    const SearchParser::Result parsed = SearchParser::parse(date.cleaned, m_vault.tagStats());
    // Nothing to take out: the text stays as typed, blanks and all.
    if (date.range || !parsed.tags.isEmpty()) setSearchDraft(parsed.remainder);
}

void ContentViewState::askGuideQuestion(const QString& question)
{
    setSelectedTagNames({});
    setSearchDraft(question);
    setDetailTab(DetailTab::ai);
    sendChat(question);
}

QString ContentViewState::fileSectionTitle() const
{
    const AppLanguage lang = m_language.language();
    const QString count = QString::number(visibleFiles().size());
    if (m_selectedTagNames.isEmpty()) return L10n::t(QStringLiteral("sidebar.filesCount"), {count}, lang);
    const QList<TagStat>& tags = selectedTags();
    // One selected name that resolves to no tag falls through to the form below, which shows the
    // name as it was selected.
    if (m_selectedTagNames.size() == 1 && !tags.isEmpty())
        return L10n::t(QStringLiteral("sidebar.filesTagged"), {count, tags.first().name}, lang);
    return L10n::t(QStringLiteral("sidebar.filesTaggedMany"), {count, m_selectedTagNames.join(QStringLiteral(" · "))},
                   lang);
}

QList<qint64> ContentViewState::transitionTargetIDs() const
{
    // Files picked for comparison take precedence over the visible ones. The result is empty when
    // there are neither.
    if (!m_compareIDs.isEmpty()) return QList<qint64>(m_compareIDs.cbegin(), m_compareIDs.cend());
    QList<qint64> ids;
    const QList<VaultFile>& files = visibleFiles();
    ids.reserve(files.size());
    for (const VaultFile& f : files) ids.append(f.id);
    return ids;
}

// Each pair holds a label and the tag to apply. An empty tag borrows its group's name as label:
// group "Status" with "" and "done" gives ("Status", "") and ("done", "done"). Groups with fewer
// than two tags offer no choice and are left out.
QList<std::pair<QString, QString>> ContentViewState::transitionMenuItems() const
{
    QList<std::pair<QString, QString>> items;
    for (const TagGroup& group : tagGroupsStore().groups()) {
        if (!group.enabled || group.tags.size() < 2) continue;
        for (const QString& tag : group.tags) items.append({tag.isEmpty() ? group.name : tag, tag});
    }
    return items;
}

void ContentViewState::pickTransition(const QString& member)
{
    const QList<qint64> targets = transitionTargetIDs();
    setPendingTransition(PendingTransition{member, targets});
    setShowTransitionConfirm(!targets.isEmpty());
}

void ContentViewState::performTransition()
{
    if (!m_pendingTransition) return;
    const PendingTransition pending = *m_pendingTransition;
    m_vault.addTagToFiles(pending.ids, pending.member);
}

QList<VaultTreeNode::Ptr> ContentViewState::filteredTree() const
{
    const QList<VaultTreeNode::Ptr>& tree = m_vault.tree();
    if (m_selectedTagNames.isEmpty()) return tree;
    QSet<qint64> allowed;
    for (const VaultFile& f : visibleFiles()) allowed.insert(f.id);
    QList<VaultTreeNode::Ptr> out;
    for (const VaultTreeNode::Ptr& year : tree) {
        QList<VaultTreeNode::Ptr> months;
        for (const VaultTreeNode::Ptr& month : year->children) {
            QList<VaultTreeNode::Ptr> kept;
            for (const VaultTreeNode::Ptr& leaf : month->children) {
                if (leaf->file && allowed.contains(leaf->file->id)) kept.append(leaf);
            }
            // Years and months are built anew with their old ids, names and paths, while leaves
            // are shared, so the vault's own tree is not altered. Branches left without files are
            // dropped.
            if (!kept.isEmpty()) months.append(VaultTreeNode::make(month->id(), month->name(), month->relativePath(), kept));
        }
        if (!months.isEmpty()) out.append(VaultTreeNode::make(year->id(), year->name(), year->relativePath(), months));
    }
    return out;
}

// Strips folders and a prefix of eight hex digits plus underscore: "2024/1a2b3c4d_photo.jpg"
// becomes "photo.jpg". "holidays_1.jpg" stays whole because h is not a hex digit.
QString ContentViewState::displayName(const QString& filename)
{
    const QString last = filename.section(u'/', -1);
    const qsizetype underscore = last.indexOf(u'_');
    if (underscore != 8) return last;
    for (qsizetype i = 0; i < 8; ++i) {
        const char16_t c = last.at(i).unicode();
        // The range test must precede the cast, which would otherwise cut U+0141 down to 0x41 and
        // accept it as the digit A.
        if (c > 0x7f || !std::isxdigit(static_cast<unsigned char>(c))) return last;
    }
    return last.mid(9);
}
