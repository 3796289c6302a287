/*
 * Checks how a flat list of records becomes a tree of years, months and files. The tests feed
 * records made in memory to buildTree and read back ids, names and paths, so no disk is involved.
 * Ids start with "y-", "m-" or "f-" by level, and a month's id repeats its year, which keeps the
 * same month of two years apart. The last test covers the node type itself, its equality and its
 * sharing.
 */
#include "VaultTestPrinters.h"

#include "vault/VaultScanner.h"
#include "vault/VaultTreeNode.h"

#include <gtest/gtest.h>

namespace {

// The filename is whatever follows the last slash. Without a slash lastIndexOf gives -1, so mid(0)
// takes the whole path, and an empty path gives an empty name.
VaultFile fileAt(qint64 id, const QString& path)
{
    VaultFile f;
    f.id = id;
    f.filePath = path;
    f.filename = path.mid(path.lastIndexOf(u'/') + 1);
    return f;
}

// Keeps the order of the nodes, since that order is part of what the tests check.
QStringList ids(const QList<VaultTreeNode::Ptr>& nodes)
{
    QStringList out;
    for (const auto& n : nodes) out.append(n->id());
    return out;
}

TEST(VaultTree, EmptyInputGivesAnEmptyTree) { EXPECT_TRUE(VaultScanner::buildTree({}).isEmpty()); }

TEST(VaultTree, YearsNewestFirstMonthsAndFilesInInputOrder)
{
    // The two files of May 2024 are split by one from 2023, so grouping must work by key and not
    // by runs of neighbours.
    const auto tree = VaultScanner::buildTree({fileAt(1, "vault/2024/05/3fa9c0d1_a.pdf"), fileAt(2, "vault/2023/11/b.pdf"),
                                               fileAt(3, "vault/2024/05/c.pdf"), fileAt(4, "vault/2024/01/d.pdf")});
    ASSERT_EQ(ids(tree), (QStringList{"y-2024", "y-2023"}));
    const auto& y2024 = tree[0];
    EXPECT_EQ(y2024->name(), "2024");
    EXPECT_EQ(y2024->relativePath(), "vault/2024");
    EXPECT_FALSE(y2024->file.has_value());
    ASSERT_EQ(ids(y2024->children), (QStringList{"m-2024-05", "m-2024-01"}));  // first met, not sorted
    const auto& may = y2024->children[0];
    EXPECT_EQ(may->name(), "05");
    EXPECT_EQ(may->relativePath(), "vault/2024/05");
    ASSERT_EQ(ids(may->children), (QStringList{"f-1", "f-3"}));
    // The shown name loses the hash prefix, while the path below keeps it and still names the
    // stored file.
    EXPECT_EQ(may->children[0]->name(), "a.pdf");
    EXPECT_EQ(may->children[0]->relativePath(), "vault/2024/05/3fa9c0d1_a.pdf");
    ASSERT_TRUE(may->children[0]->file.has_value());
    EXPECT_EQ(may->children[0]->file->id, 1);
    EXPECT_TRUE(may->children[0]->children.isEmpty());
}

TEST(VaultTree, FilesAndVaultShareYearAndMonthNodes)
{
    // Year and month alone form the key, so the top folder does not split the tree. Each file node
    // keeps its own path.
    const auto tree = VaultScanner::buildTree({fileAt(1, "vault/2024/05/y.pdf"), fileAt(2, "files/2024/05/x.pdf")});
    ASSERT_EQ(tree.size(), 1);
    EXPECT_EQ(tree[0]->relativePath(), "vault/2024");
    ASSERT_EQ(tree[0]->children.size(), 1);
    EXPECT_EQ(tree[0]->children[0]->relativePath(), "vault/2024/05");
    EXPECT_EQ(ids(tree[0]->children[0]->children), (QStringList{"f-1", "f-2"}));
    EXPECT_EQ(tree[0]->children[0]->children[1]->relativePath(), "files/2024/05/x.pdf");

    // The first file met names the paths.
    const auto filesFirst = VaultScanner::buildTree({fileAt(2, "files/2024/05/x.pdf"), fileAt(1, "vault/2024/05/y.pdf")});
    EXPECT_EQ(filesFirst[0]->relativePath(), "files/2024");
}

TEST(VaultTree, ShortAndForeignPaths)
{
    // The second segment is taken as the year even when it is a filename, so "vault/report.pdf"
    // makes a year node called "report.pdf" with month "00". Paths without a second segment,
    // "loose.pdf" and the empty one, share the ungrouped node.
    const auto tree = VaultScanner::buildTree({fileAt(1, "vault/report.pdf"), fileAt(2, "conversations/chat.md"),
                                               fileAt(3, "loose.pdf"), fileAt(4, "vault/2019/07/a.pdf"), fileAt(5, "")});
    // "未分组" sorts above every digit and Latin letter by code point.
    ASSERT_EQ(ids(tree), (QStringList{QStringLiteral("y-未分组"), "y-report.pdf", "y-chat.md", "y-2019"}));
    EXPECT_EQ(tree[0]->name(), QStringLiteral("未分组"));
    EXPECT_EQ(tree[0]->relativePath(), QStringLiteral("vault/未分组"));
    ASSERT_EQ(tree[0]->children.size(), 1);
    EXPECT_EQ(tree[0]->children[0]->id(), QStringLiteral("m-未分组-00"));
    EXPECT_EQ(tree[0]->children[0]->relativePath(), QStringLiteral("vault/未分组/00"));
    EXPECT_EQ(ids(tree[0]->children[0]->children), (QStringList{"f-3", "f-5"}));

    EXPECT_EQ(tree[1]->children[0]->name(), "00");
    EXPECT_EQ(tree[1]->children[0]->relativePath(), "vault/report.pdf/00");
    EXPECT_EQ(tree[2]->relativePath(), "vault/chat.md");  // root label falls back to vault
}

TEST(VaultTree, DisplayNamesDropOnlyAnEightDigitHashPrefix)
{
    // The prefix is exactly eight hex digits in either case and an underscore. A ninth character,
    // only seven digits, or the letters g and h keep the name whole. "abcdef12_" is all prefix and
    // leaves an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"3fa9c0d1x_a.pdf", "3fa9c0d1x_a.pdf"}, {"ABCDEF12_a.pdf", "a.pdf"}, {"abcdef1_a.pdf", "abcdef1_a.pdf"},
        {"abcdef12_", ""},                      {"plain.pdf", "plain.pdf"},  {"abcdefgh_a.pdf", "abcdefgh_a.pdf"},
    };
    for (const auto& [name, shown] : cases) {
        const auto tree = VaultScanner::buildTree({fileAt(1, QStringLiteral("vault/2024/05/") + name)});
        EXPECT_EQ(tree[0]->children[0]->children[0]->name(), QString(shown)) << name;
    }
}

TEST(VaultTree, NodesAreEqualByIdAndShared)
{
    const auto a = VaultTreeNode::make("y-2024", "2024", "vault/2024");
    const auto b = VaultTreeNode::make("y-2024", "other", "files/2024", {VaultTreeNode::make("m-2024-01", "01", "x")});
    // Name, path and children all differ here, so equality rests on the id alone. The next check
    // has the reverse: the same name and path under another id.
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a == *VaultTreeNode::make("y-2023", "2024", "vault/2024"));
    // Copies the pointer and not the node, so the child appended through alias is seen through a.
    // The const applies to the pointer, which is why the node can still be changed.
    const auto alias = a;
    alias->children.append(VaultTreeNode::make("m-2024-02", "02", "vault/2024/02"));
    EXPECT_EQ(a->children.size(), 1);
}

}  // namespace
