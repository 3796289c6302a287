// The detail column's actions over a real store: the tag editor's edits and groups, Smart
// Retag, the import card's drop zone, the path and metadata rows and the export card's hint.
#include "WindowTesting.h"

#include "extract/EXIFInfo.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "window/DetailRows.h"
#include "window/OpenableCopy.h"

#include <QFile>
#include <QSignalSpy>

#include <sys/stat.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Each test starts from three records, ids 1 to 3, put straight into the store before the state is
// built over them. A test that needs other tags calls setFiles again, which replaces the whole
// list.
class DetailActionsTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        vault->setFiles({record(1, {u("cat")}), record(2, {u("cafe"), u("wildcat")}), record(3, {u("猫咪")})});
        makeState();
    }
    // Returns a copy, looked up afresh on each call, so a change to the tags shows only in the
    // next call. An unknown id marks the test as failed but doesn't stop it: the caller goes on
    // with an empty VaultFile.
    VaultFile file(qint64 id) const
    {
        for (const VaultFile& f : vault->files())
            if (f.id == id) return f;
        ADD_FAILURE() << "no file " << id;
        return {};
    }
    // The name is the members joined by a slash, so "zorb" and "quax" give "zorb/quax" and a test
    // can tell groups apart by name alone.
    static TagGroup group(const QStringList& tags, bool enabled = true)
    {
        TagGroup g;
        g.name = tags.join(u'/');
        g.tags = tags;
        g.enabled = enabled;
        return g;
    }
};

TEST_F(DetailActionsTest, AddingATagFoldsCaseAndAccentsButNotWidth)
{
    const struct {
        qint64 id;
        const char* typed;
        std::optional<QStringList> written;  // none: the store is not called
    } cases[] = {
        {1, "Cat", QStringList{u("cat")}},
        {2, "Café ", QStringList{u("cafe"), u("wildcat")}},
        {1, "  dog\n", QStringList{u("cat"), u("dog")}},
        {1, " \t ", std::nullopt},
        {1, "", std::nullopt},
    };
    // The cases share one store and depend on their order: the third adds "dog" to file 1, and the
    // full-width check after the loop counts on finding it there.
    for (const auto& c : cases) {
        QSignalSpy written(vault.get(), &VaultManager::filesChanged);
        // Cleared in each pass, or the selection left by an earlier case would hide whether this
        // addTag selected the file.
        state->setSelectedFileID(std::nullopt);
        state->setTagDraft(u(c.typed));
        state->addTag(file(c.id));
        EXPECT_EQ(state->tagDraft(), QString()) << c.typed;
        if (c.written) {
            EXPECT_EQ(file(c.id).tags, *c.written) << c.typed;
            // A tag already present still reaches the store: "Cat" folds to the stored "cat", the
            // list stays as it was, yet filesChanged is emitted.
            EXPECT_GE(written.size(), 1) << c.typed;
            EXPECT_EQ(state->selectedFileID(), c.id) << c.typed;
        } else {
            EXPECT_EQ(written.size(), 0) << c.typed;
            EXPECT_EQ(state->selectedFileID(), std::nullopt) << c.typed;
        }
    }
    // Full-width letters keep their own key, so the store is handed the new tag.
    EXPECT_NE(Text::foldedKey(u("ＣＡＴ")), Text::foldedKey(u("cat")));
    state->setTagDraft(u("ＣＡＴ"));
    state->addTag(file(1));
    EXPECT_EQ(file(1).tags, (QStringList{u("cat"), u("dog"), u("ＣＡＴ")}));
}

TEST_F(DetailActionsTest, TheAddButtonLooksPastBlanksAndTabsOnly)
{
    const struct {
        const char* draft;
        // The ideographic space U+3000 counts as a blank here, but a newline doesn't, so a draft
        // of one newline leaves the button enabled.
        bool enabled;
    } cases[] = {{"", false}, {"  \t ", false}, {"\u3000", false}, {"\n", true}, {" a ", true}};
    for (const auto& c : cases) {
        state->setTagDraft(u(c.draft));
        EXPECT_EQ(state->canAddTag(), c.enabled) << c.draft;
    }
}

TEST_F(DetailActionsTest, RemovingTakesEveryExactSpellingAndNothingElse)
{
    // "sofa" is stored twice and both copies must go. "sofas" stays because whole tags are
    // compared, and the tags left keep their order.
    vault->setFiles({record(4, {u("sofa"), u("sofas"), u("sofa"), u("red")})});
    state->removeTag(file(4), u("sofa"));
    EXPECT_EQ(file(4).tags, (QStringList{u("sofas"), u("red")}));
    EXPECT_EQ(state->selectedFileID(), 4);
}

TEST_F(DetailActionsTest, GroupsAreListedByTheirMembersKeys)
{
    // Words no lexicon term knows, so only their own keys count.
    const TagGroup plain = group({u("zorb"), u("quax")});
    const TagGroup single = group({u("ж"), u("ю")});
    // Two of the four groups can be listed. The other two hold "bigzorb", the very tag of file 5,
    // so they would show up below if the enabled flag or the minimum of two members were ignored.
    TagGroupsStore::shared().setGroups({plain, single, group({u("bigzorb"), u("plonk")}, false), group({u("bigzorb")})});
    vault->setFiles({record(5, {u("bigzorb")}), record(6, {u("жук")}), record(7, {u("ж")})});
    const auto names = [&](qint64 id) {
        QStringList out;
        for (const TagGroup& g : state->relevantTagGroups(file(id))) out.append(g.name);
        return out;
    };
    // "bigzorb" holds the key "zorb"; the disabled group and the group of one tag never show.
    EXPECT_EQ(names(5), QStringList{plain.name});
    // The answer is the group's own member, "zorb", and not the file's tag "bigzorb" that matched
    // it.
    EXPECT_EQ(vault->currentGroupMember(file(5).tags, plain), u("zorb"));
    // A one-character member matches only a whole key.
    EXPECT_EQ(names(6), QStringList());
    EXPECT_EQ(names(7), QStringList{single.name});

    // A pick replaces the member; the active member again clears the group.
    state->pickGroupMember(file(7), u("ю"));
    EXPECT_EQ(file(7).tags, QStringList{u("ю")});
    // The file is read again because the pick changed its stored tags; a copy taken before it
    // would still carry the old member.
    state->clearGroupMembers(file(7), single);
    EXPECT_EQ(file(7).tags, QStringList());
}

TEST_F(DetailActionsTest, SmartRetagRunsForOneFileAtATime)
{
    // filePath is relative to the workspace root. The text is written there so that the retag
    // finds a stored file to read.
    const QString stored = root() + u("/") + file(1).filePath;
    ASSERT_TRUE(Fixtures::writeFile(stored, "a cat sleeps on the sofa"));
    state->setSelectedFileID(1);
    state->supplementTags(file(1));
    // The id is set before supplementTags returns, without a turn of the event loop; that is what
    // lets the next call see that a run is under way.
    EXPECT_EQ(state->supplementingFileID(), 1);
    state->supplementTags(file(2));
    EXPECT_EQ(state->supplementingFileID(), 1);
    ASSERT_TRUE(spinUntil([&] { return !state->supplementingFileID(); }));
    // The refused call for file 2 must not have moved the selection either.
    EXPECT_EQ(state->selectedFileID(), 1);
}

TEST_F(DetailActionsTest, TheDropZoneSendsEverythingToABatchWhenOneIsAnArchive)
{
    const QString archive = home.file(u("drop/letters.zip"));
    ASSERT_TRUE(Fixtures::makeZip(archive, {Fixtures::ZipEntry{u("letter.txt"), "dear harbour"}}));
    const QString a = dropped(u("a.txt"), "loose one");
    const QString b = dropped(u("b.txt"), "loose two");
    // Emptied first, so that the counts below cover only what the drop brings in.
    vault->setFiles({});
    EXPECT_TRUE(state->dropOnImportZone({a, archive, b}));
    EXPECT_TRUE(batch->isImporting());
    ASSERT_TRUE(spinUntil([&] { return !batch->isImporting() && !vault->isScanning() && vault->files().size() == 1; }));
    // The wait above ends as soon as one file is there. This pause gives the loose files time to
    // turn up if they had been ingested as well; the count must still be one.
    settle(50);
    ASSERT_EQ(vault->files().size(), 1);
    EXPECT_EQ(vault->files().first().filename, u("letter.txt"));
}

TEST_F(DetailActionsTest, TheDropZoneIngestsFilesAndRefusesWhatIsGone)
{
    vault->setFiles({});
    const QString gone = home.file(u("drop/gone.txt"));
    const QString goneZip = home.file(u("drop/gone.zip"));
    // A .zip name alone doesn't start a batch: the archive has to exist. With no usable path the
    // drop is refused and the error is set.
    EXPECT_FALSE(state->dropOnImportZone({gone, goneZip}));
    EXPECT_EQ(vault->lastError(), u("Drop a .zip archive or a folder to import."));
    EXPECT_FALSE(batch->isImporting());

    // Reset so that the empty error at the end shows that the second drop set none, even though
    // one of its three paths is gone.
    vault->setLastError(std::nullopt);
    // The bytes open with the signature of a zip archive, yet the workbook is ingested as a single
    // file and no batch starts.
    const QString sheet = dropped(u("sheet.xlsx"), QByteArray("PK\x03\x04", 4) + "not really a workbook");
    const QString note = dropped(u("note.txt"), "harbour ferries");
    EXPECT_TRUE(state->dropOnImportZone({sheet, gone, note}));
    EXPECT_FALSE(batch->isImporting());
    ASSERT_TRUE(spinUntil([&] { return !vault->isScanning() && vault->files().size() == 2; }));
    EXPECT_EQ(vault->lastError(), std::nullopt);
}

TEST_F(DetailActionsTest, TheDropHintSpeaksTheInterfaceLanguage)
{
    // The choice is stored before the new LanguageStore is built, and the state is then built
    // again, since the one from SetUp was made under the earlier language.
    Defaults::shared().setString(QString::fromLatin1(LanguageStore::kChoiceKey), u("ja"));
    language = std::make_unique<LanguageStore>();
    makeState();
    EXPECT_FALSE(state->dropOnImportZone({home.file(u("gone.png"))}));
    EXPECT_EQ(vault->lastError(), u(".zip アーカイブまたはフォルダをドロップしてください。"));
}

TEST(DetailRowsTest, PathRowsFollowWhatTheMetadataHolds)
{
    VaultFile pdf;
    pdf.filePath = u("vault/2024/05/a.pdf");
    pdf.markdownPath = u("workplace/2024/05/a.md");
    // Sizes count in decimal megabytes: 2,300,000 / 1,000,000 gives 2.3, where 1024 × 1024 would
    // give 2.2.
    pdf.byteSize = 2'300'000;
    const QList<DetailRows::Row> base{{u("Vault Copy"), u("~/Documents/PlivetWorkspace/vault/2024/05/a.pdf")},
                                      {u("Relative Path"), pdf.filePath},
                                      {u("Analysis Note"), u("~/Documents/PlivetWorkspace/workplace/2024/05/a.md")},
                                      {u("Size"), u("2.3 MB")}};
    EXPECT_EQ(DetailRows::pathRows(pdf, EXIFInfo::empty(), AppLanguage::en), base);

    EXIFInfo photo;
    photo.camera = u("Canon EOS R5");
    photo.capturedAt = u("2024:05:01 10:11:12");
    photo.width = 4032;
    photo.height = 3024;
    QList<DetailRows::Row> seven = base;
    seven << DetailRows::Row{u("Camera"), u("Canon EOS R5")} << DetailRows::Row{u("Capture Time"), u("2024:05:01 10:11:12")}
          << DetailRows::Row{u("Dimensions (pixels)"), u("4032×3024")};
    EXPECT_EQ(DetailRows::pathRows(pdf, photo, AppLanguage::en), seven);

    // The dimensions need both sides: with a width and no height the row is left out.
    EXIFInfo widthOnly;
    widthOnly.width = 640;
    EXPECT_EQ(DetailRows::pathRows(pdf, widthOnly, AppLanguage::en), base);
}

TEST(DetailRowsTest, MetadataRowsRoundTheResolutionAndJoinKeywords)
{
    // A missing value gives no row, so the last case has none. The resolution is rounded to a
    // whole number, 71.6 to 72, and the order is colour, resolution, keywords.
    const struct {
        std::optional<double> dpi;
        QStringList keywords;
        std::optional<QString> color;
        QList<DetailRows::Row> rows;
    } cases[] = {
        {71.6, {}, std::nullopt, {{u("DPI"), u("72")}}},
        {300, {u("cat"), u("sofa")}, u("RGB"), {{u("Color"), u("RGB")}, {u("DPI"), u("300")}, {u("IPTC Keywords"), u("cat、sofa")}}},
        {std::nullopt, {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXIFInfo exif;
        exif.dpi = c.dpi;
        exif.keywords = c.keywords;
        exif.colorModel = c.color;
        EXPECT_EQ(DetailRows::exifRows(exif, AppLanguage::en), c.rows);
    }
    EXIFInfo gray;
    gray.dpi = 96;
    EXPECT_EQ(DetailRows::exifRows(gray, AppLanguage::ja).first().first, u("DPI"));
}

TEST_F(DetailActionsTest, TheExportHintAndTheCitationScope)
{
    vault->setFiles({record(1, {u("cat")}), record(2, {u("cat")}), record(3, {u("cat"), u("dog")})});
    EXPECT_EQ(state->exportHint(), u("First select tags in canvas, then export summary for those files."));
    state->setSelectedTagNames({u("bird")});
    EXPECT_EQ(state->exportHint(), u("No files match current tag."));
    // A file must carry all selected tags: only file 3 has both "cat" and "dog", hence the count
    // of 1 in the hint.
    state->setSelectedTagNames({u("cat"), u("dog")});
    EXPECT_EQ(state->exportHint(), L10n::t(u("export.hint"), {u("1"), u("cat × dog")}, AppLanguage::en));

    state->setSelectedTagNames({u("cat")});
    EXPECT_EQ(ids(state->citationFiles()), (QList<qint64>{3, 2, 1}));
    // Comparing starts at two files, so a single id doesn't narrow the citations. With 1 and 3
    // compared, the result keeps the order of the visible list, 3 before 1.
    state->setCompareIDs({2});
    EXPECT_EQ(ids(state->citationFiles()), (QList<qint64>{3, 2, 1}));
    state->setCompareIDs({1, 3});
    EXPECT_EQ(ids(state->citationFiles()), (QList<qint64>{3, 1}));
}

TEST_F(DetailActionsTest, AStoredCopyIsMadeOpenableWithoutItsExecuteBits)
{
    const QString script = home.file(u("vault/run.sh"));
    ASSERT_TRUE(Fixtures::writeFile(script, "#!/bin/sh\necho hi\n"));
    // Together these bits are 0755, set explicitly so that the modes checked below don't depend on
    // the umask.
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString package = home.file(u("vault/Report.pages"));
    ASSERT_TRUE(Fixtures::writeFile(package + u("/index.xml"), "<document/>"));
    // The package is a directory. It starts closed to group and others, so that the 0755 expected
    // later shows a real change; a directory needs its execute bits to be entered.
    ASSERT_EQ(::chmod(QFile::encodeName(package).constData(), 0700), 0);
    const QString link = home.file(u("vault/link.sh"));
    ASSERT_TRUE(QFile::link(script, link));

    // lstat reports on the path itself and doesn't follow a link. The mask drops the file type and
    // keeps the permission bits.
    const auto mode = [](const QString& path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    };
    // The link goes first, while the script is still 0755; after the script's own turn an
    // unchanged mode would prove nothing.
    OpenableCopy::prepare(link);
    EXPECT_EQ(mode(script), 0755u);  // never through a link
    OpenableCopy::prepare(script);
    OpenableCopy::prepare(package);
    EXPECT_EQ(mode(script), 0644u);
    EXPECT_EQ(mode(package), 0755u);
}

TEST_F(DetailActionsTest, FilesThatWouldRunAreTold)
{
    // Either the name or the content can give a file away: "tool" has no extension but a shebang
    // line, "job.py" has no shebang but a script's extension.
    const struct {
        const char* name;
        QByteArray bytes;
        bool runs;
    } cases[] = {
        {"run.sh", "#!/bin/sh\necho hi\n", true},
        {"tool", "#!/bin/sh\necho hi\n", true},
        {"launch.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c true\n", true},
        {"job.py", "print('hi')\n", true},
        {"notes.txt", "plain words\n", false},
        {"photo.jpg", QByteArray(), false},
    };
    for (const auto& c : cases) {
        const QString path = home.file(u("vault/") + u(c.name));
        // Empty bytes mark the picture case, for which a real JPEG is made.
        if (c.bytes.isEmpty()) ASSERT_TRUE(Fixtures::makeJpeg(path, 8, 8));
        else ASSERT_TRUE(Fixtures::writeFile(path, c.bytes));
        EXPECT_EQ(OpenableCopy::runsCode(path), c.runs) << c.name;
    }
    const QString package = home.file(u("vault/Deck.key"));
    // A directory with a document's extension stands for a package and doesn't count as code.
    ASSERT_TRUE(QDir().mkpath(package));
    EXPECT_FALSE(OpenableCopy::runsCode(package));
}

}  // namespace
