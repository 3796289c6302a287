/*
 * Pins down how the workspace turns arbitrary file names, hashes and recorded paths into the names
 * and relative paths it stores. Most tests run tables of input and expected output through one
 * function and print the input when a case fails, while the tests that depend on which names are
 * already taken work on real files in a temporary folder. The functions build on each other: a
 * stored name is a sanitized name behind a hash prefix, and a note's name comes from the stem of a
 * stored name. Dates come from a manual clock, so no result depends on the day or zone of the
 * machine.
 */
#include "VaultTestPrinters.h"

#include "TempHome.h"
#include "foundation/Clock.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads up to the terminating zero, so a table case cannot contain a NUL character.
QString u(const char16_t* s) { return QString::fromUtf16(s); }

// Creates missing parent folders first and truncates a file that already exists. The path needs a
// slash: without one, lastIndexOf gives -1, left(-1) returns the whole path, and a folder would be
// made under the file's own name.
bool touch(const QString& path)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

TEST(VaultPaths, SanitizeFilename)
{
    // The order of steps shows in the results: the last path component is taken, white space is
    // trimmed, then dots, and a name left empty becomes untitled.txt. In the last case the slash
    // is followed by a combining accent; it must still separate, although the two read as one
    // character.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a/b/c:d?.pdf", u"c_d_.pdf"},
        {u"  ..report.. ", u"report"},
        {u"....", u"untitled.txt"},
        {u"", u"untitled.txt"},
        {u"   ", u"untitled.txt"},
        {u"a\nb.txt", u"a_b.txt"},
        {u"a\r\nb.txt", u"a_b.txt"},         // CR LF is one line break
        {u"a\u2028b\u0085c.txt", u"a_b_c.txt"},
        {u". report.pdf", u" report.pdf"},    // white space trimmed before the dots
        {u"x*y\"z<w>v|t\\s.md", u"x_y_z_w_v_t_s.md"},
        {u"dir/", u"dir"},                    // trailing slashes are not a component
        {u"/", u"_"},
        {u"..", u"untitled.txt"},
        {u"旅行 照片.JPG", u"旅行 照片.JPG"},
        {u"/e\u0301/\u0301x.pdf", u"\u0301x.pdf"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(VaultPaths::sanitizeFilename(u(in)), u(want)) << QString(u(in)).toStdString();
    }
    // No length limit.
    const QString longName = QString(300, u'a') + QStringLiteral(".pdf");
    // All 304 characters come back, more than the 255 bytes many file systems allow for a name, so
    // a caller cannot take the result as short enough to create.
    EXPECT_EQ(VaultPaths::sanitizeFilename(longName), longName);
}

TEST(VaultPaths, MarkdownRelativeAndStem)
{
    // Only the last extension is dropped, and dots and underscores are trimmed from the ends of
    // the stem, so "._hidden_.txt" gives "hidden". When nothing is left, the underscore after the
    // id goes too, giving file_5.md.
    const std::tuple<qint64, const char16_t*, const char16_t*> cases[] = {
        {17, u"3fa9c0d1_report.pdf", u"workplace/file_17_3fa9c0d1_report.md"},
        {5, u"....", u"workplace/file_5.md"},
        {5, u"", u"workplace/file_5.md"},
        {6, u"my report (1).pdf", u"workplace/file_6_my_report_(1).md"},
        {7, u"._hidden_.txt", u"workplace/file_7_hidden.md"},
        {8, u"a:b\nc.txt", u"workplace/file_8_a_b_c.md"},
        {9, u"archive.tar.gz", u"workplace/file_9_archive.tar.md"},
        {10, u"README", u"workplace/file_10_README.md"},
    };
    for (const auto& [id, name, want] : cases) {
        EXPECT_EQ(VaultPaths::markdownRelative(id, u(name)), u(want)) << QString(u(name)).toStdString();
    }
    // At most 40 characters of the stem, counted as user-perceived characters.
    const QString sixty = QString(60, u'x') + QStringLiteral(".pdf");
    EXPECT_EQ(VaultPaths::markdownRelative(1, sixty), QStringLiteral("workplace/file_1_") + QString(40, u'x') + ".md");
    QString accents;
    for (int i = 0; i < 45; ++i) accents += u(u"e\u0301");
    // Each accented letter is two UTF-16 units, so 40 characters are 80 units of the 90. A cut by
    // units would keep 20 letters, and an odd limit could part a letter from its accent.
    EXPECT_EQ(VaultPaths::markdownStem(accents), accents.left(80));
}

TEST(VaultPaths, VaultRelative)
{
    const ManualClock clock(QDateTime(QDate(2024, 5, 20), QTime(12, 0), QTimeZone("Europe/Berlin")),
                            QTimeZone("Europe/Berlin"));
    const QDateTime may = clock.now();
    // The prefix is the first eight hex digits of the hash in lower case. A name that already
    // starts with that prefix does not get it twice, and an empty hash adds neither prefix nor
    // underscore.
    const std::tuple<const char16_t*, const char16_t*, const char16_t*> cases[] = {
        {u"3FA9C0D1aaaa", u"my report.pdf", u"vault/2024/05/3fa9c0d1_my report.pdf"},
        {u"3fa9c0d1aaaa", u"3fa9c0d1_my report.pdf", u"vault/2024/05/3fa9c0d1_my report.pdf"},
        {u"", u"my report.pdf", u"vault/2024/05/my report.pdf"},
        {u"3f-a9", u"x.pdf", u"vault/2024/05/3fa9_x.pdf"},            // only hex digits kept
        {u"3fa9c0d1", u"/tmp/in/a:b.tar.gz", u"vault/2024/05/3fa9c0d1_a_b.tar.gz"},
        {u"3fa9c0d1", u"README", u"vault/2024/05/3fa9c0d1_README"},
        {u"3fa9c0d1", u"3FA9C0D1_x.pdf", u"vault/2024/05/3fa9c0d1_3FA9C0D1_x.pdf"},  // compared exactly
    };
    for (const auto& [hash, name, want] : cases) {
        EXPECT_EQ(VaultPaths::vaultRelative(u(hash), u(name), may, clock), u(want));
    }
    // Year and month are those of the clock's zone: 23:30 UTC on 31 Jan is February in Tokyo.
    const QDateTime lateJan(QDate(2024, 1, 31), QTime(23, 30), QTimeZone::utc());
    // The same instant is 08:30 on 1 February in Tokyo and 18:30 on 31 January in New York, so one
    // file lands in different month folders depending on the clock's zone.
    const ManualClock tokyo(lateJan, QTimeZone("Asia/Tokyo"));
    const ManualClock newYork(lateJan, QTimeZone("America/New_York"));
    EXPECT_EQ(VaultPaths::vaultRelative("ab", "x", lateJan, tokyo), "vault/2024/02/ab_x");
    EXPECT_EQ(VaultPaths::vaultRelative("ab", "x", lateJan, newYork), "vault/2024/01/ab_x");
}

TEST(VaultPaths, UniqueURL)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    EXPECT_EQ(VaultPaths::uniqueURL(folder, "report.pdf"), folder + "/report.pdf");
    ASSERT_TRUE(touch(folder + "/report.pdf"));
    ASSERT_TRUE(touch(folder + "/report (1).pdf"));
    // Numbers are tried upwards from 1 and go before the extension; with (1) taken, the answer is
    // (2). A name without an extension gets the number at its end.
    EXPECT_EQ(VaultPaths::uniqueURL(folder, "report.pdf"), folder + "/report (2).pdf");
    ASSERT_TRUE(touch(folder + "/README"));
    EXPECT_EQ(VaultPaths::uniqueURL(folder, "README"), folder + "/README (1)");
    // The desired name is sanitized first; a folder takes a name as well as a file does.
    ASSERT_TRUE(QDir().mkpath(folder + "/a_b"));
    EXPECT_EQ(VaultPaths::uniqueURL(folder + "/", "x/a:b"), folder + "/a_b (1)");
    // A dangling symbolic link holds its name: writing there would follow it.
    ASSERT_TRUE(QFile::link(folder + "/nowhere", folder + "/link.txt"));
    // A plain existence check follows the link and reports nothing there, so the link itself has
    // to be looked at.
    EXPECT_EQ(VaultPaths::uniqueURL(folder, "link.txt"), folder + "/link (1).txt");
    // Placeholder-like stems stay as they are.
    ASSERT_TRUE(touch(folder + "/%1 %2.txt"));
    // Building the candidate with chained QString::arg calls would fill in the %1 and %2 that
    // belong to the file's own name.
    EXPECT_EQ(VaultPaths::uniqueURL(folder, "%1 %2.txt"), folder + "/%1 %2 (1).txt");
}

TEST(VaultPaths, UniqueURLFallsBackToTheTimeWhenAllNumbersAreTaken)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    ASSERT_TRUE(touch(folder + "/n.txt"));
    for (int i = 1; i <= 9999; ++i) ASSERT_TRUE(touch(folder + QStringLiteral("/n (%1).txt").arg(i)));
    const ManualClock clock(QDateTime::fromMSecsSinceEpoch(1'700'000'000'987, QTimeZone::utc()));
    // The milliseconds are cut off, not rounded: 1700000000987 gives 1700000000. The time replaces
    // the number and is joined with a hyphen.
    EXPECT_EQ(VaultPaths::uniqueURL(folder, "n.txt", clock), folder + "/n-1700000000.txt");
}

TEST(VaultPaths, StoredAssetRelative)
{
    // The path is cut at a known top-level folder, so a path recorded on another machine still
    // resolves here. Anchors are tried in a fixed order, not by position: "files/x/vault/a.pdf" is
    // cut at vault although files comes first. For one anchor the first occurrence counts, so
    // "vault/x/vault/a.pdf" stays whole. Without an anchor, a path with a leading slash keeps its
    // last component, while "C:/Users/me/a.pdf" has no leading slash and stays as it is.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"C:\\Users\\me\\PlivetWorkspace\\vault\\2024\\05\\a.pdf", u"vault/2024/05/a.pdf"},
        {u"/Users/me/Desktop/a.pdf", u"a.pdf"},
        {u"./research/x.md", u"research/x.md"},
        {u"/Users/me/PlivetWorkspace", u""},
        {u"/Users/me/PlivetWorkspace/research/chat.md", u"research/chat.md"},
        {u"a/workplace/vault/x.md", u"vault/x.md"},               // anchor order decides
        {u"x/files/2024/a.png", u"files/2024/a.png"},
        {u"/home/u/Documents/PlivetWorkspace/.plivet/catalog.json", u".plivet/catalog.json"},
        {u"  vault//2024/./05/../a.pdf  ", u"vault/2024/05/a.pdf"},  // empty, "." and ".." dropped
        {u"C:/Users/me/a.pdf", u"C:/Users/me/a.pdf"},
        {u"/", u""},
        {u"", u""},
        {u"Vault/a.pdf", u"Vault/a.pdf"},                             // exact comparison
        {u"\tlabel/index.json\n", u"label/index.json\n"},               // line breaks are not trimmed
        // Paths that already read as their reduction, and some that nearly do.
        {u"vault/2024/05/a.pdf", u"vault/2024/05/a.pdf"},
        {u"vault/x/vault/a.pdf", u"vault/x/vault/a.pdf"},
        {u"workplace/file_1_a.md", u"workplace/file_1_a.md"},
        {u"files/x/vault/a.pdf", u"vault/a.pdf"},
        {u"workplace/files/a.md", u"files/a.md"},
        {u"vault/2024/../a.pdf", u"vault/2024/a.pdf"},
        {u"vault/a.pdf/", u"vault/a.pdf"},
        {u"vault/a.pdf ", u"vault/a.pdf"},
        {u"research/vault", u"vault"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(VaultPaths::storedAssetRelative(u(in)), u(want)) << QString(u(in)).toStdString();
    }
}

TEST(VaultPaths, JoinNeverLeavesTheRoot)
{
    const QString root = QStringLiteral("/work/space");
    // Steps up are dropped rather than resolved, so "a/../../b" becomes a/b. "/etc/passwd" keeps
    // its last component, as in the reduction above, but the bare workspace path, which reduces to
    // nothing there, keeps all its components below the root.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"../../etc/x", u"/work/space/etc/x"},
        {u"/etc/passwd", u"/work/space/passwd"},
        {u"..\\..\\etc\\x", u"/work/space/etc/x"},
        {u"vault/2024/05/a.pdf", u"/work/space/vault/2024/05/a.pdf"},
        {u"/Users/me/PlivetWorkspace", u"/work/space/Users/me/PlivetWorkspace"},
        {u"..", u"/work/space"},
        {u"../..//./", u"/work/space"},
        {u"", u"/work/space"},
        {u"a/../../b", u"/work/space/a/b"},
        {u" .. /x", u"/work/space/.. /x"},   // ".. " is a name, not a step up
    };
    for (const auto& [in, want] : cases) {
        const QString joined = VaultPaths::join(root, u(in));
        EXPECT_EQ(joined, u(want)) << QString(u(in)).toStdString();
        // The slash matters: a bare prefix test would also accept a sibling such as /work/spacex.
        EXPECT_TRUE(joined == root || joined.startsWith(root + u'/'));
        // An unchanged result from cleanPath shows that no dot component, doubled slash or
        // trailing slash is left.
        EXPECT_EQ(QDir::cleanPath(joined), joined);
    }
    EXPECT_EQ(VaultPaths::join("/work/space/", "vault/a"), "/work/space/vault/a");
}

TEST(VaultPaths, WorkspaceLocation)
{
    // The tilde stays in the text unexpanded, so the result is for showing, not for opening. A
    // path that reduces to nothing gives the folder without a trailing slash.
    EXPECT_EQ(VaultPaths::workspaceLocation(""), "~/Documents/PlivetWorkspace");
    EXPECT_EQ(VaultPaths::workspaceLocation("vault/2024/05/a.pdf"), "~/Documents/PlivetWorkspace/vault/2024/05/a.pdf");
    EXPECT_EQ(VaultPaths::workspaceLocation("/Users/x/PlivetWorkspace"), "~/Documents/PlivetWorkspace");
}

TEST(VaultPaths, ResolveMarkdownRelative)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // The files below are created from the lowest precedence to the highest, so each new one must
    // win over those already there. Creating them in another order would leave the lower places
    // untested.
    const QString name = QStringLiteral("3fa9c0d1_a.pdf");
    // Nothing exists: the current place.
    EXPECT_EQ(VaultPaths::resolveMarkdownRelative(root, 9, name, QStringLiteral("workplace/gone.md")),
              "workplace/file_9_3fa9c0d1_a.md");
    // A missing catalog path falls through to the older places.
    ASSERT_TRUE(touch(root + "/.plivet/markdowns/file_9.md"));
    EXPECT_EQ(VaultPaths::resolveMarkdownRelative(root, 9, name, QStringLiteral("workplace/gone.md")),
              ".plivet/markdowns/file_9.md");
    ASSERT_TRUE(touch(root + "/workplace/file_9.md"));
    EXPECT_EQ(VaultPaths::resolveMarkdownRelative(root, 9, name, std::nullopt), "workplace/file_9.md");
    ASSERT_TRUE(touch(root + "/workplace/file_9_3fa9c0d1_a.md"));
    // An empty catalog path counts as none, like nullopt above.
    EXPECT_EQ(VaultPaths::resolveMarkdownRelative(root, 9, name, QString()), "workplace/file_9_3fa9c0d1_a.md");
    // An existing catalog path wins, in its reduced form.
    ASSERT_TRUE(touch(root + "/workplace/custom.md"));
    EXPECT_EQ(VaultPaths::resolveMarkdownRelative(root, 9, name, QStringLiteral("/old/Mac/PlivetWorkspace/workplace/custom.md")),
              "workplace/custom.md");
    // A catalog path that reduces to nothing does not name the root.
    EXPECT_EQ(VaultPaths::resolveMarkdownRelative(root, 9, name, QStringLiteral("/x/PlivetWorkspace")),
              "workplace/file_9_3fa9c0d1_a.md");
}

TEST(VaultPaths, DefaultRootAndReservedFolders)
{
    // Has to exist before the default root is asked for, since the expected path lies in this
    // temporary home.
    TempHome home;
    EXPECT_EQ(VaultPaths::defaultWorkspaceRoot(), home.path() + "/Documents/PlivetWorkspace");
    const QSet<QString> reserved{"vault", "label", "workplace", "dreams", "summaries", "research", "conversations", ".plivet"};
    EXPECT_EQ(VaultPaths::reservedTopLevelFolders(), reserved);
    // storedAssetRelative does cut paths at "files", so the anchors and the reserved folders are
    // different sets and cannot share one list.
    EXPECT_FALSE(VaultPaths::reservedTopLevelFolders().contains("files"));
}

TEST(VaultPaths, PathExtensionRules)
{
    // A leading dot starts no extension, and a dot in a folder name does not count. A trailing dot
    // gives an empty extension but is still removed from the stem. The stem is that of the last
    // component alone, so "dir/x.md" gives "x".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"a.pdf", "pdf", "a"}, {"a.tar.gz", "gz", "a.tar"}, {".bashrc", "", ".bashrc"},
        {"..", "", ".."},      {"a.", "", "a"},             {"README", "", "README"},
        {"dir/x.md", "md", "x"}, {"dir.d/x", "", "x"},
    };
    for (const auto& [in, ext, stem] : cases) {
        EXPECT_EQ(VaultPaths::pathExtension(in), QString(ext)) << in;
        EXPECT_EQ(VaultPaths::deletingPathExtension(in), QString(stem)) << in;
    }
}

TEST(VaultScanner, HashPrefixes)
{
    EXPECT_EQ(VaultScanner::hashPrefix8("3FA9C0D1E2"), "3fa9c0d1");
    EXPECT_EQ(VaultScanner::hashPrefix8("3f-a9"), "3fa9");
    EXPECT_EQ(VaultScanner::hashPrefix8(""), "");
    // Other characters are dropped before the cut to eight, so the prefix starts at the "f" and
    // still reaches eight digits by taking in the final "e".
    EXPECT_EQ(VaultScanner::hashPrefix8(u(u"\uFF13fa9c0d1e")), "fa9c0d1e");  // full-width digits are not hex

    // The last component must start with exactly eight hex digits and an underscore; nothing need
    // follow. Seven digits, a "g" among them or a missing underscore give no hash at all, not a
    // shorter one.
    EXPECT_EQ(VaultScanner::filenameHash8("3FA9C0D1_x.pdf"), std::optional<QString>("3fa9c0d1"));
    EXPECT_EQ(VaultScanner::filenameHash8("vault/2024/05/3fa9c0d1_x.pdf"), std::optional<QString>("3fa9c0d1"));
    EXPECT_EQ(VaultScanner::filenameHash8("3fa9c0d1_"), std::optional<QString>("3fa9c0d1"));
    EXPECT_EQ(VaultScanner::filenameHash8("3fa9c0d_x.pdf"), std::nullopt);
    EXPECT_EQ(VaultScanner::filenameHash8("3fa9c0d1x.pdf"), std::nullopt);
    EXPECT_EQ(VaultScanner::filenameHash8("3fa9c0dg_x.pdf"), std::nullopt);
    EXPECT_EQ(VaultScanner::filenameHash8("3fa9c0d1"), std::nullopt);
}

}  // namespace
