/*
 * Groups tag statistics into a two-level tree of categories and tags, converts that tree to and
 * from JSON, saves it under a workspace root and renders it as a short text outline. extractTree
 * fixes the order of both levels and packTree cuts from the end of that order, so the sorting
 * decides which tags reach the outline. Writing and reading both recurse through Branch. Reading
 * is strict: one malformed node makes the whole tree come back as nothing.
 */
#include "assistant/PlivetSkills.h"

#include "foundation/AtomicFile.h"
#include "foundation/Text.h"
#include "tagging/PlivetLexicon.h"
#include "tagging/WorkspaceStoreFile.h"
#include "vault/VaultPaths.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <map>

namespace PlivetSkills {

namespace {

// Keeps the category map in code point order, which becomes the order of the branches and so
// decides which categories packTree keeps.
struct CodePointLess {
    bool operator()(const QString& a, const QString& b) const { return Text::compareCodePoints(a, b) < 0; }
};

// The second non-empty piece is the category: "tag.finance.invoice" gives "finance". An id with
// fewer than two pieces, such as "finance", falls under "topic".
QString categoryOf(const QString& canonicalId)
{
    const QStringList pieces = canonicalId.split(u'.', Qt::SkipEmptyParts);
    return pieces.size() >= 2 ? pieces[1] : QStringLiteral("topic");
}

}  // namespace

Json::Object Branch::toJson() const
{
    Json::Object names;
    for (auto it = aliases.constBegin(); it != aliases.constEnd(); ++it) names.insert(it.key(), it.value());
    Json::Array kids;
    kids.reserve(children.size());
    for (const Branch& child : children) kids.push_back(child.toJson());
    return Json::Object{{"canonical_id", canonicalId},
                        {"display_tag", displayTag},
                        {"multilingual_aliases", std::move(names)},
                        {"file_count", fileCount},
                        {"children", std::move(kids)}};
}

// Order counts: the same children in another order compare unequal. The sizes are compared first,
// which keeps the index loop inside both lists.
bool Branch::operator==(const Branch& other) const
{
    if (canonicalId != other.canonicalId || displayTag != other.displayTag || aliases != other.aliases ||
        fileCount != other.fileCount || children.size() != other.children.size())
        return false;
    for (qsizetype i = 0; i < children.size(); ++i)
        if (!(children[i] == other.children[i])) return false;
    return true;
}

std::optional<Branch> Branch::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    Branch b;
    const std::optional<QString> id = Json::string(o, QStringLiteral("canonical_id"));
    const std::optional<QString> tag = Json::string(o, QStringLiteral("display_tag"));
    const std::optional<qint64> count = Json::integer(o, QStringLiteral("file_count"));
    const QJsonValue names = o.value(QStringLiteral("multilingual_aliases"));
    const QJsonValue kids = o.value(QStringLiteral("children"));
    // Each of the five fields is required and must have its type; an empty alias object or child
    // list is accepted, a missing one is not.
    if (!id || !tag || !count || !names.isObject() || !kids.isArray()) return std::nullopt;
    b.canonicalId = *id;
    b.displayTag = *tag;
    b.fileCount = *count;
    const QJsonObject nameObject = names.toObject();
    for (auto it = nameObject.constBegin(); it != nameObject.constEnd(); ++it) {
        if (!it->isString()) return std::nullopt;
        b.aliases.insert(it.key(), it->toString());
    }
    for (const QJsonValue& kid : kids.toArray()) {
        std::optional<Branch> child = fromJson(kid);
        if (!child) return std::nullopt;
        b.children.append(std::move(*child));
    }
    return b;
}

Json::Object Tree::toJson() const
{
    Json::Array list;
    list.reserve(branches.size());
    for (const Branch& b : branches) list.push_back(b.toJson());
    return Json::Object{{"version", version}, {"generatedAt", generatedAt}, {"branches", std::move(list)}};
}

std::optional<Tree> Tree::fromJson(const QByteArray& bytes)
{
    const std::optional<QJsonObject> o = Json::parseObject(bytes);
    if (!o) return std::nullopt;
    const std::optional<qint64> version = Json::integer(*o, QStringLiteral("version"));
    const std::optional<QString> generatedAt = Json::string(*o, QStringLiteral("generatedAt"));
    const QJsonValue branches = o->value(QStringLiteral("branches"));
    if (!version || !generatedAt || !branches.isArray()) return std::nullopt;
    Tree t;
    t.version = *version;
    t.generatedAt = *generatedAt;
    for (const QJsonValue& v : branches.toArray()) {
        std::optional<Branch> b = Branch::fromJson(v);
        if (!b) return std::nullopt;
        t.branches.append(std::move(*b));
    }
    return t;
}

Tree extractTree(const QList<TagStat>& stats, const PlivetLexicon& lexicon, AppLanguage, const Clock& clock)
{
    std::map<QString, QList<TagStat>, CodePointLess> byCategory;
    for (const TagStat& stat : stats) {
        // A statistic without an id is placed by a made-up one whose second piece is "topic",
        // whatever slug its name yields.
        const QString id = stat.canonicalId.isEmpty()
                               ? QStringLiteral("tag.topic.") + PlivetLexicon::latinSlug(stat.name)
                               : stat.canonicalId;
        byCategory[categoryOf(id)].append(stat);
    }

    Tree tree;
    // The Z is literal text in the format, so the conversion to UTC is what makes it true.
    tree.generatedAt = clock.now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    for (auto& [category, list] : byCategory) {
        // Highest count first; the stable sort leaves tags with equal counts in the order of the
        // statistics.
        std::stable_sort(list.begin(), list.end(), [](const TagStat& a, const TagStat& b) { return a.count > b.count; });
        Branch branch;
        branch.canonicalId = QStringLiteral("tag.") + category;
        branch.displayTag = category;
        branch.aliases.insert(QStringLiteral("en"), category);
        for (const TagStat& stat : std::as_const(list)) {
            Branch leaf;
            // An empty id can only have been grouped under "topic", so this builds the same id the
            // grouping used.
            leaf.canonicalId = stat.canonicalId.isEmpty()
                                   ? QStringLiteral("tag.") + category + u'.' + PlivetLexicon::latinSlug(stat.name)
                                   : stat.canonicalId;
            leaf.displayTag = stat.name;
            // A name the lexicon does not resolve leaves the aliases empty.
            if (const std::optional<PlivetTerm> term = lexicon.resolve(stat.name)) leaf.aliases = term->aliases;
            leaf.fileCount = stat.count;
            // The category's number is the sum over its tags, not a count of distinct files: tags
            // with 5 and 3 files give 8.
            branch.fileCount += leaf.fileCount;
            branch.children.append(std::move(leaf));
        }
        tree.branches.append(std::move(branch));
    }
    return tree;
}

void persist(const Tree& tree, const QString& root)
{
    const QString path = VaultPaths::join(root, QStringLiteral(".plivet/plivet.json"));
    // A ".plivet" that is a link out of the workspace is not written through.
    if (!WorkspaceStoreFile::makeHiddenFolder(root)) return;
    // Sorted keys make the text independent of the order in which the aliases were walked.
    AtomicFile::writeIfChanged(path, Json::write(tree.toJson(), Json::Format::Pretty, Json::Keys::Sorted), nullptr, false);
}

QString packTree(const Tree& tree, int limit)
{
    // These caps allow at most 1 + 12 × (1 + 6) = 85 lines before the limit applies.
    constexpr int kCategories = 12;
    constexpr int kTagsPerCategory = 6;
    QStringList lines{QStringLiteral("plivet_tree:")};
    for (const Branch& category : tree.branches.mid(0, kCategories)) {
        lines.append(QStringLiteral("- ") + category.displayTag + QStringLiteral(" (") + category.canonicalId +
                     QStringLiteral(", ") + QString::number(category.fileCount) + u')');
        for (const Branch& tag : category.children.mid(0, kTagsPerCategory))
            lines.append(QStringLiteral("  - ") + tag.displayTag + QStringLiteral(" [") + tag.canonicalId +
                         QStringLiteral("] \u00D7") + QString::number(tag.fileCount));
    }
    // The limit counts lines, header included: 3 leaves the header, the first category and its
    // first tag. The clamp is needed because mid reads a negative length as everything to the end;
    // with it, zero or less gives an empty text.
    return lines.mid(0, std::max(limit, 0)).join(u'\n');
}

}  // namespace PlivetSkills
