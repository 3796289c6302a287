/*
 * Checks how files with equal content are reduced to one record and how a stored file is found by
 * its digest. Each test writes real files into a temporary workspace, builds matching records and
 * passes the list to VaultScanner::collapseDuplicateContent, which edits that list in place and
 * returns the display names of the copies it dropped. The tests then compare the remaining ids,
 * the files on disk and the companion notes. The last test covers findFile, which searches the
 * vault folder on disk without any records.
 */
#include "VaultTestPrinters.h"
#include "VaultWorkspace.h"

#include "TempHome.h"
#include "vault/CompanionNote.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Gives each test a workspace of its own plus helpers to make records and compare lists by id.
class VaultDuplicatesTest : public TempHomeTest {
protected:
    // Lies below the temporary home, the same place in which the first test looks for trashed
    // files.
    VaultWorkspace ws{home.file("ws")};

    // A stored record with its file on disk at `rel`.
    VaultFile stored(qint64 id, const QString& rel, const QByteArray& bytes, const QStringList& tags = {})
    {
        VaultFile f;
        f.id = id;
        // The last part of the path, including a hash prefix if the test put one there.
        f.filename = rel.section(u'/', -1);
        f.filePath = rel;
        f.physicalURL = ws.write(rel, bytes);
        // Works out where the note would be but does not write it; tests that need a note create
        // it themselves.
        f.markdownPath = VaultPaths::markdownRelative(id, f.filename);
        f.tags = tags;
        // The digest of the bytes just written. Tests about stale or short hashes overwrite it
        // afterwards.
        f.contentHash = VaultWorkspace::sha(bytes);
        return f;
    }

    static QList<qint64> ids(const QList<VaultFile>& files)
    {
        QList<qint64> out;
        for (const VaultFile& f : files) out.append(f.id);
        return out;
    }
};

TEST_F(VaultDuplicatesTest, TheOriginalsNameWinsOverACopyWithASmallerId)
{
    const QByteArray bytes = "scan bytes";
    const QString prefix = VaultWorkspace::sha(bytes).left(8);
    // Id 3 is smaller than 7, but its name ends in (1), which marks it as a copy. That outweighs
    // the id, so record 7 stays.
    QList<VaultFile> files{stored(7, "vault/2024/05/" + prefix + "_scan.pdf", bytes),
                           stored(3, "vault/2024/05/" + prefix + "_scan (1).pdf", bytes)};
    const QStringList names = VaultScanner::collapseDuplicateContent(ws.root(), files);
    // The reported name comes without the eight hash digits and the underscore that the stored
    // name carries.
    EXPECT_EQ(names, QStringList{"scan (1).pdf"});
    EXPECT_EQ(ids(files), QList<qint64>{7});
    EXPECT_FALSE(ws.exists("vault/2024/05/" + prefix + "_scan (1).pdf"));
    // The dropped file goes to the trash rather than being deleted outright, so it can be brought
    // back.
    EXPECT_TRUE(VaultWorkspace::trashed(home.path()).contains(prefix + "_scan (1).pdf"));
}

TEST_F(VaultDuplicatesTest, WithoutCopyNamesTheSmallerIdWins)
{
    const QByteArray bytes = "same";
    // Neither name looks like a copy, so id 5 beats 12, although 12 comes first in the list and
    // lies in the earlier month.
    QList<VaultFile> files{stored(12, "vault/2024/05/a.txt", bytes), stored(5, "vault/2024/06/b.txt", bytes)};
    EXPECT_EQ(VaultScanner::collapseDuplicateContent(ws.root(), files), QStringList{"a.txt"});
    EXPECT_EQ(ids(files), QList<qint64>{5});
}

TEST_F(VaultDuplicatesTest, TagsAreMergedAndTheWinnersNoteKeepsItsBody)
{
    const QByteArray bytes = "merge me";
    VaultFile winner = stored(1, "vault/2024/05/w.txt", bytes, {"T", "U"});
    VaultFile copy = stored(2, "vault/2024/05/c.txt", bytes, {"U", "V"});
    // The body has a heading and a summary of its own, so a rewrite that kept just the extracted
    // text would be noticed.
    const QString body = QStringLiteral("the extracted text\n\n## AI 摘要\n\na summary\n");
    CompanionNote::writeMarkdown(ws.root(), 1, winner.filename, winner.filePath, winner.tags, body);
    CompanionNote::writeMarkdown(ws.root(), 2, copy.filename, copy.filePath, copy.tags, QString());

    QList<VaultFile> files{winner, copy};
    EXPECT_EQ(VaultScanner::collapseDuplicateContent(ws.root(), files).size(), 1);
    ASSERT_EQ(files.size(), 1);
    // The winner's tags come first in their order, followed by those that only the copy had: T, U
    // with U, V gives T, U, V. The note must list the same tags.
    EXPECT_EQ(files[0].tags, (QStringList{"T", "U", "V"}));
    const QString note = QString::fromUtf8(ws.read(winner.markdownPath));
    EXPECT_EQ(CompanionNote::tagsFromText(note), (QStringList{"T", "U", "V"}));
    EXPECT_EQ(CompanionNote::bodyOf(note).trimmed(), body.trimmed());
    EXPECT_FALSE(ws.exists(copy.markdownPath));  // the copy's note goes with it
}

TEST_F(VaultDuplicatesTest, NoNewTagsMeansNoNoteWrite)
{
    const QByteArray bytes = "no news";
    VaultFile winner = stored(1, "vault/2024/05/w.txt", bytes, {"T", "U"});
    // The same two tags in another order. They add nothing, so the winner's order stands and its
    // note has no reason to be written.
    VaultFile copy = stored(2, "vault/2024/05/c.txt", bytes, {"U", "T"});
    CompanionNote::writeMarkdown(ws.root(), 1, winner.filename, winner.filePath, winner.tags, "body");
    const QByteArray before = ws.read(winner.markdownPath);
    // Taken before the call, because a rewrite with identical bytes would pass the content check
    // but move the modification time.
    const QDateTime stamp = QFileInfo(ws.path(winner.markdownPath)).lastModified();

    QList<VaultFile> files{winner, copy};
    VaultScanner::collapseDuplicateContent(ws.root(), files);
    EXPECT_EQ(files[0].tags, (QStringList{"T", "U"}));
    EXPECT_EQ(ws.read(winner.markdownPath), before);
    EXPECT_EQ(QFileInfo(ws.path(winner.markdownPath)).lastModified(), stamp);
}

TEST_F(VaultDuplicatesTest, ACopyOutsideTheVaultFolderStays)
{
    const QByteArray bytes = "chat export";
    QList<VaultFile> files{stored(1, "vault/2024/05/a.md", bytes), stored(2, "conversations/a.md", bytes)};
    // Equal content alone is not enough: the second file lies in conversations, outside the vault
    // folder, so both records and both files stay.
    EXPECT_TRUE(VaultScanner::collapseDuplicateContent(ws.root(), files).isEmpty());
    EXPECT_EQ(ids(files), (QList<qint64>{1, 2}));
    EXPECT_TRUE(ws.exists("conversations/a.md"));
}

// The folder test is on the file's place inside this workspace, not on the words of its path:
// a workspace that itself lies in a folder named "vault" keeps its conversations.
TEST_F(VaultDuplicatesTest, AWorkspaceInsideAFolderNamedVaultKeepsItsOtherFolders)
{
    // The new root contains "vault" as a folder of its path, while neither file lies in a vault
    // folder inside the workspace. A plain search for that word in the absolute path would wrongly
    // match both.
    ws = VaultWorkspace(home.file("vault/ws"));
    const QByteArray bytes = "chat export";
    QList<VaultFile> files{stored(1, "files/a.md", bytes), stored(2, "conversations/a.md", bytes)};
    EXPECT_TRUE(VaultScanner::collapseDuplicateContent(ws.root(), files).isEmpty());
    EXPECT_TRUE(ws.exists("conversations/a.md"));
    EXPECT_TRUE(ws.exists("files/a.md"));
}

// Camera names start with eight digits too; two different photos sharing them are two files.
TEST_F(VaultDuplicatesTest, DifferentContentUnderOneEightDigitPrefixIsKept)
{
    QList<VaultFile> files{stored(1, "vault/2024/05/20240501_a.jpg", "photo a"),
                           stored(2, "vault/2024/05/20240501_b.jpg", "photo b")};
    // The shared digits 20240501 look like a hash prefix, but the recorded digests differ, and
    // these decide.
    EXPECT_TRUE(VaultScanner::collapseDuplicateContent(ws.root(), files).isEmpty());
    EXPECT_EQ(ids(files), (QList<qint64>{1, 2}));
    EXPECT_TRUE(ws.exists("vault/2024/05/20240501_a.jpg"));
    EXPECT_TRUE(ws.exists("vault/2024/05/20240501_b.jpg"));
}

// An image whose keywords were written after import no longer has the bytes of its recorded
// digest; a fresh copy of the original still collapses into it.
TEST_F(VaultDuplicatesTest, ACopyOfAnEditedImageCollapsesByTheRecordedDigest)
{
    const QByteArray original = "original photo";
    const QString name = VaultWorkspace::storedName(original, "beach.jpg");
    // The name is made from the original bytes while the file on disk holds the edited ones, as
    // after an edit in place.
    VaultFile kept = stored(4, "vault/2024/05/" + name, "photo with keywords");
    // Replaces the digest of the edited bytes that stored() recorded. Without this line the two
    // records would have nothing in common.
    kept.contentHash = VaultWorkspace::sha(original);
    QList<VaultFile> files{kept, stored(9, "vault/2024/06/beach (1).jpg", original)};
    // Record 4 stays with its edits although its bytes on disk no longer equal those of the copy,
    // since the recorded digests are compared.
    EXPECT_EQ(VaultScanner::collapseDuplicateContent(ws.root(), files), QStringList{"beach (1).jpg"});
    EXPECT_EQ(ids(files), QList<qint64>{4});
}

TEST_F(VaultDuplicatesTest, ShortHashesAreRecomputedAndUnreadableRecordsStayOut)
{
    const QByteArray bytes = "recompute";
    VaultFile a = stored(1, "vault/2024/05/a.txt", bytes);
    // Eight digits are too few to identify content, so the full digest has to be computed again
    // from the file.
    a.contentHash = VaultWorkspace::sha(bytes).left(8);
    // Built by hand instead of through stored(), because no file may exist at its path.
    VaultFile ghost;
    ghost.id = 2;
    ghost.filename = "ghost.txt";
    ghost.filePath = "vault/2024/05/ghost.txt";
    ghost.physicalURL = ws.path(ghost.filePath);
    QList<VaultFile> files{a, ghost};
    EXPECT_TRUE(VaultScanner::collapseDuplicateContent(ws.root(), files).isEmpty());
    // The list is updated in place even though nothing was collapsed. The ghost has no bytes to
    // hash, so its digest stays empty and it takes no part in the comparison.
    EXPECT_EQ(files[0].contentHash, VaultWorkspace::sha(bytes));
    EXPECT_EQ(files[1].contentHash, QString());
}

// The steps build on each other: each adds a file to the same workspace and asks for the same
// digest again, so their order matters.
TEST_F(VaultDuplicatesTest, FindFileByNamePrefixAndBytes)
{
    const QByteArray bytes = "wanted bytes";
    const QString digest = VaultWorkspace::sha(bytes);
    EXPECT_EQ(VaultScanner::findFile(ws.root(), digest), std::nullopt);  // no vault folder

    ws.write("vault/2024/05/other.txt", bytes);  // right bytes, wrong name: never looked at
    EXPECT_EQ(VaultScanner::findFile(ws.root(), digest), std::nullopt);

    // The name begins with the eight digits but the bytes differ. With no better match this file
    // is still the answer.
    const QString stale = ws.write("vault/2024/01/" + digest.left(8) + "_edited.txt", "edited since");
    EXPECT_EQ(VaultScanner::findFile(ws.root(), digest), stale);  // same leading digits count

    const QString exact = ws.write("vault/2024/06/" + digest.left(8) + "_exact.txt", bytes);
    // Now two names match the prefix. The file whose bytes have the wanted digest wins over the
    // edited one, even though that one lies in an earlier month.
    EXPECT_EQ(VaultScanner::findFile(ws.root(), digest), exact);
    // Seven digits are shorter than the prefix in the names, so there is nothing to search by and
    // no file is returned, though both names begin with them.
    EXPECT_EQ(VaultScanner::findFile(ws.root(), digest.left(7)), std::nullopt);
}

}  // namespace
