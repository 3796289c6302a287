/*
 * Exercises the scanner's helpers one at a time: comparing and computing content hashes,
 * recognizing copy names and packages, cutting paths below the root, choosing tag languages and
 * widening permissions. Tests that need real files build a small workspace in a temporary folder,
 * and two local functions read and set modes there. No manager or catalog takes part, so a failure
 * here points at the helper itself and not at the refresh built on it.
 */
#include "VaultTestPrinters.h"
#include "VaultWorkspace.h"

#include "foundation/Sha256.h"
#include "vault/VaultScanner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Uses lstat, so for a link it reports the link's own mode and not the target's. A result of 0 can
// mean that the path could not be read as well as that no bits are set.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Unlike modeOf, chmod follows links. Its result is dropped, so a failure shows up only in a later
// mode check.
void setMode(const QString& path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); }

TEST(VaultScannerFiles, HashesMatchTable)
{
    // Eight digits plus 56 make 64, the length of a SHA-256 digest in hex.
    const QString full = QStringLiteral("3f9a0c21") + QString(56, u'e');
    struct Case {
        QString a, b;
        bool match;
    } cases[] = {
        {full, full, true},
        {full.toUpper(), full, true},                            // case ignored
        {QStringLiteral("3f9a0c21"), full, true},                // a stored eight-digit prefix
        {QStringLiteral("3f9a0c2"), full, false},                // seven digits are too few
        {QStringLiteral("3f9a-0c21"), full, true},               // non-hex characters dropped
        {QStringLiteral("3f9a0c22"), full, false},
        {QString(), full, false},
        {QStringLiteral("zz"), QStringLiteral("zz"), false},     // nothing left on either side
        {QStringLiteral("abc"), QStringLiteral("abc"), true},    // equal, however short
    };
    for (const Case& c : cases) {
        // Each pair is tried in both orders, because the shortened hash may stand on either side
        // and the answer must not depend on which.
        EXPECT_EQ(VaultScanner::hashesMatch(c.a, c.b), c.match) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(VaultScanner::hashesMatch(c.b, c.a), c.match) << c.b.toStdString() << " / " << c.a.toStdString();
    }
}

TEST(VaultScannerFiles, FinderCopyNames)
{
    // An accepted name has some text, a space and a number in parentheses, with nothing after that
    // except an optional extension.
    EXPECT_TRUE(VaultScanner::isFinderCopyName("report (2).pdf"));
    EXPECT_TRUE(VaultScanner::isFinderCopyName("report (12).pdf"));
    EXPECT_TRUE(VaultScanner::isFinderCopyName("scan (1)"));
    // Each rejected name breaks one part of the pattern: no space, no parentheses, no digits, more
    // words after the parentheses, and nothing in front of them.
    EXPECT_FALSE(VaultScanner::isFinderCopyName("report(1).pdf"));
    EXPECT_FALSE(VaultScanner::isFinderCopyName("report 2.pdf"));
    EXPECT_FALSE(VaultScanner::isFinderCopyName("report ().pdf"));
    EXPECT_FALSE(VaultScanner::isFinderCopyName("report (2) final.pdf"));
    EXPECT_FALSE(VaultScanner::isFinderCopyName("(2).pdf"));
}

TEST(VaultScannerFiles, FileHashIsTheDigestSha256sumPrints)
{
    QTemporaryDir dir;
    VaultWorkspace ws(dir.path());
    // The odd length, 3145745 bytes, is no multiple of any even block size, so a reader working in
    // such blocks has to handle a short last one.
    QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
    // The formula runs through all 256 byte values, zero and values above 127 included, so code
    // that treated the content as text would give a different digest.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    const QString path = ws.write("big.bin", bytes);

    QProcess p;
    // Needs the sha256sum program on the path. If it cannot be started, the wait returns false and
    // the test stops here.
    p.start(QStringLiteral("sha256sum"), {path});
    ASSERT_TRUE(p.waitForFinished(30000));
    // The tool prints the digest, then spaces and the path, so the part before the first space is
    // the digest.
    const QString printed = QString::fromLatin1(p.readAllStandardOutput()).section(u' ', 0, 0);
    EXPECT_EQ(VaultScanner::sha256File(path), printed);
    // A missing file gives no value, which keeps it apart from an empty file that has a digest of
    // its own.
    EXPECT_EQ(VaultScanner::sha256File(ws.path("missing.bin")), std::nullopt);
}

TEST(VaultScannerFiles, PackageHashFeedsNameThenMembersInPathOrder)
{
    QTemporaryDir dir;
    VaultWorkspace ws(dir.path());
    ws.write("Doc.pages/b.xml", "bee");
    ws.write("Doc.pages/Data/a.png", "png");
    ws.write("Doc.pages/.hidden", "never");
    QDir().mkpath(ws.path("Doc.pages/Empty"));

    // Paths sort as "…/Data", "…/Data/a.png", "…/Empty", "…/b.xml" (upper case first).
    Sha256 h;
    // The package's own name goes in first, then for each member its path inside the package
    // followed by its bytes. Folders and the hidden file add nothing. Any change to this order or
    // to what is fed changes the hash of a package whose content is the same, and stored hashes
    // would stop matching.
    h.update("Doc.pages");
    h.update("Data/a.png");
    h.update("png");
    h.update("b.xml");
    h.update("bee");
    const QString expected = h.finalizeHex();
    EXPECT_EQ(VaultScanner::sha256File(ws.path("Doc.pages")), expected);

    // A link inside the package adds nothing and is not read through.
    QTemporaryDir outside;
    VaultWorkspace other(outside.path());
    other.write("secret.txt", "secret");
    QFile::link(other.path("secret.txt"), ws.path("Doc.pages/link.txt"));
    EXPECT_EQ(VaultScanner::sha256File(ws.path("Doc.pages")), expected);
}

TEST(VaultScannerFiles, RelativePathBelowTheRoot)
{
    EXPECT_EQ(VaultScanner::relativePath("/w/ws", "/w/ws/vault/2024/05/a.pdf"), "vault/2024/05/a.pdf");
    // Doubled slashes and dot segments are resolved before the root is cut off, so
    // "/w/ws/./files/../files/b.txt" counts as "/w/ws/files/b.txt".
    EXPECT_EQ(VaultScanner::relativePath("/w/ws/", "/w/ws//conversations/x.md"), "conversations/x.md");
    EXPECT_EQ(VaultScanner::relativePath("/w/ws", "/w/ws/./files/../files/b.txt"), "files/b.txt");
    // A folder that only shares the beginning of the root's name is not below it.
    EXPECT_EQ(VaultScanner::relativePath("/w/ws", "/w/ws2/notes/c.txt"), "c.txt");
}

TEST(VaultScannerFiles, TagLanguagesPerTagOrFromTheDocument)
{
    // Without a document language each tag is judged by its own text. The empty tag is left out,
    // so three tags give two entries.
    const QMap<QString, QString> own = VaultScanner::tagLanguages({QStringLiteral("猫"), QStringLiteral("cat"), QString()}, std::nullopt);
    EXPECT_EQ(own.size(), 2);
    EXPECT_TRUE(own.value(QStringLiteral("猫")).startsWith(QLatin1String("zh")));
    // Only "not Chinese" is asserted, which leaves open the language picked for such a short word.
    EXPECT_FALSE(own.value(QStringLiteral("cat")).startsWith(QLatin1String("zh")));
    // A tag made of spaces is kept, unlike an empty one, and gets "und", the standard code for an
    // undetermined language.
    EXPECT_EQ(VaultScanner::tagLanguages({QStringLiteral("   ")}, std::nullopt).value(QStringLiteral("   ")), "und");

    const QMap<QString, QString> ja = VaultScanner::tagLanguages({QStringLiteral("猫"), QStringLiteral("cat")}, QStringLiteral("ja"));
    // A given document language applies to both tags, whatever their script.
    EXPECT_EQ(ja, (QMap<QString, QString>{{QStringLiteral("猫"), QStringLiteral("ja")}, {QStringLiteral("cat"), QStringLiteral("ja")}}));
}

// Making a stored item openable only adds the owner's bits; what the user set for group and
// others stays as it was.
TEST(VaultScannerFiles, OpenableCopyOnlyWidensTheOwnersBits)
{
    QTemporaryDir dir;
    VaultWorkspace ws(dir.path());
    // Only two rows change. The write-only file gains the owner's read bit, 0200 to 0600, and the
    // folder without the search bit gains it, 0600 to 0700, since a folder cannot be entered
    // without it.
    struct Case {
        const char* name;
        bool folder;
        mode_t before;
        mode_t after;
    } cases[] = {
        {"private.txt", false, 0600, 0600},
        {"shared.txt", false, 0640, 0640},
        {"writeonly.txt", false, 0200, 0600},
        {"script.sh", false, 0755, 0755},
        {"Private.pages", true, 0700, 0700},
        {"Shut.pages", true, 0600, 0700},
        {"Group.rtfd", true, 0750, 0750},
    };
    for (const Case& c : cases) {
        const QString p = ws.path(c.name);
        if (c.folder) QDir().mkpath(p);
        else ws.write(c.name, "x");
        // The mode is set after creation because the bits a new file or folder starts with depend
        // on the process's umask.
        setMode(p, c.before);
        VaultScanner::prepareOpenableCopy(p);
        EXPECT_EQ(modeOf(p), c.after) << c.name;
    }

    // A link is left alone, and so is what it points at.
    ws.write("target.txt", "t");
    // Write-only again, so following the link would show as a change to 0600.
    setMode(ws.path("target.txt"), 0200);
    QFile::link(ws.path("target.txt"), ws.path("link.txt"));
    VaultScanner::prepareOpenableCopy(ws.path("link.txt"));
    EXPECT_EQ(modeOf(ws.path("target.txt")), mode_t(0200));
}

TEST(VaultScannerFiles, PackagesAreFoldersWithADocumentExtension)
{
    QTemporaryDir dir;
    VaultWorkspace ws(dir.path());
    // All of these are real folders, so the extension alone separates them. "g.zip" shows that
    // having an extension is not enough, and "b.NUMBERS" that case is ignored.
    for (const char* name : {"a.pages", "b.NUMBERS", "c.key", "d.rtfd", "e.bundle", "f.app", "plain", "g.zip"})
        QDir().mkpath(ws.path(name));
    ws.write("file.pages", "not a folder");
    EXPECT_TRUE(VaultScanner::isPackage(ws.path("a.pages")));
    EXPECT_TRUE(VaultScanner::isPackage(ws.path("b.NUMBERS")));
    EXPECT_TRUE(VaultScanner::isPackage(ws.path("c.key")));
    EXPECT_TRUE(VaultScanner::isPackage(ws.path("d.rtfd")));
    EXPECT_TRUE(VaultScanner::isPackage(ws.path("e.bundle")));
    EXPECT_TRUE(VaultScanner::isPackage(ws.path("f.app")));
    EXPECT_FALSE(VaultScanner::isPackage(ws.path("plain")));
    EXPECT_FALSE(VaultScanner::isPackage(ws.path("g.zip")));
    EXPECT_FALSE(VaultScanner::isPackage(ws.path("file.pages")));
}

}  // namespace
