// The detail column over a real state and store with files imported from disk: the tabs, the
// Files tab's cards, the stored copy's open and reveal, the tag editor, the import card and the
// export card.
#include "../../core/window/WindowTesting.h"

#include "main/ArchiveDropZone.h"
#include "main/BatchImportCard.h"
#include "main/ContentView.h"
#include "main/DetailCard.h"
#include "main/DetailColumn.h"
#include "main/DetailFilesTab.h"
#include "main/ExifCard.h"
#include "main/ExportCard.h"
#include "main/FilePreviewCard.h"
#include "main/FlowTags.h"
#include "main/PathCard.h"
#include "widgets/SpinnerButton.h"
#include "main/TagEditorCard.h"
#include "main/WrappingText.h"

#include "PrivateSessionBus.h"
#include "../widgets/WholeLabels.h"

#include "agent/SavePanel.h"
#include "app/AppAppearance.h"
#include "citations/DesktopFileOpener.h"
#include "citations/FileOpener.h"
#include "citations/ReferenceCard.h"
#include "citations/ReferenceCardModel.h"
#include "citations/ReferenceKit.h"
#include "tagging/GroupTransitionRow.h"
#include "shell/ThemeMode.h"
#include "widgets/BusySpinner.h"
#include "widgets/SegmentedControl.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <sys/stat.h>

namespace {

// Decodes as UTF-8, which the Japanese, Chinese and German literals below depend on. A Latin-1
// conversion would garble them.
QString u(const char* s) { return QString::fromUtf8(s); }

// The permission bits as a number, with the file type masked off: 0100644 gives 0644. lstat
// describes a symbolic link itself, not its target. If the path does not exist, the zeroed struct
// stays as it was and the result is 0.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Every call with the file's mode at that moment: "open <name> 644".
struct RecordingOpener : FileOpener {
    QStringList calls;
    // Reads the mode at the moment of the call, so an entry proves what the mode was before the
    // opener ran, not what it became later. The number is written in octal: 0644 is 420 in decimal
    // and appears as "644".
    void record(const char* what, const QString& path)
    {
        calls << u(what) + u' ' + QFileInfo(path).fileName() + u' ' + QString::number(modeOf(path), 8);
    }
    void open(const QString& path) override { record("open", path); }
    void reveal(const QString& path) override { record("reveal", path); }
    // Keeps the full path and no mode, unlike the other two, because the export test compares the
    // whole folder path.
    void openFolder(const QString& path) override { calls << u("folder ") + path; }
};

// Answers a save request at once with whatever the test put in answer, so no dialog waits for
// input. Left empty, it returns no location.
struct ScriptedPanel : SavePanel {
    std::optional<QString> answer;
    std::optional<QString> chooseLocation(const Request&) override { return answer; }
};

class DetailColumnTest : public WindowTest {
protected:
    // The column was built on *state, so it goes first, before the base fixture takes down what
    // the tests ran on.
    void TearDown() override
    {
        column.reset();
        WindowTest::TearDown();
    }
    // The store holding a PDF, a photo with camera metadata and a shell script, read from disk.
    void importFiles()
    {
        makeState();
        const QString pdf = home.file(u("drop/Harbour report.pdf"));
        ASSERT_TRUE(Fixtures::makeTextPdf(pdf, {u("Harbour ferries leave every hour.")}));
        const QString photo = home.file(u("drop/cat.jpg"));
        Fixtures::ImageMeta meta;
        // The values are chosen to exercise formatting: make and model are separate tags that the
        // path card joins, and the resolution 716/10 is 71.6, which the metadata card shows
        // rounded as 72.
        meta.exif = {{u("Exif.Image.Make"), u("Canon")},
                     {u("Exif.Image.Model"), u("EOS R5")},
                     {u("Exif.Photo.DateTimeOriginal"), u("2024:05:01 10:11:12")},
                     {u("Exif.Image.XResolution"), u("716/10")},
                     {u("Exif.Image.ResolutionUnit"), u("2")}};
        meta.keywords = {u("cat"), u("sofa")};
        ASSERT_TRUE(Fixtures::makeJpeg(photo, 64, 48, meta));
        const QString script = home.file(u("drop/run.sh"));
        ASSERT_TRUE(Fixtures::writeFile(script, "#!/bin/sh\necho hi\n"));
        QCoro::waitFor(vault->ingest({pdf, photo, script}));
        // Waiting for the ingest alone is not enough for the tests: the scan must be over and all
        // three files listed before any of them is looked up by name.
        ASSERT_TRUE(spinUntil([&] { return !vault->isScanning() && vault->files().size() == 3; }));
        // The import selected what it brought; the tests choose for themselves.
        settle(20);
        state->setSelectedFileID(std::nullopt);
    }
    // The first file whose name ends with the suffix, compared case-sensitively, so both ".pdf"
    // and a whole name such as "cat.jpg" work. It returns a copy of the current record. Call it
    // again after an edit, as the tag test does, to see new tags.
    std::optional<VaultFile> named(const QString& suffix) const
    {
        for (const VaultFile& f : vault->files())
            if (f.filename.endsWith(suffix)) return f;
        return std::nullopt;
    }
    // A failed assertion here leaves this helper but not the calling test, which then goes on with
    // the earlier selection.
    void select(const QString& suffix)
    {
        const std::optional<VaultFile> file = named(suffix);
        ASSERT_TRUE(file) << suffix.toStdString();
        state->setSelectedFileID(file->id);
        settle(20);
    }
    // Builds a fresh column on the current state. A test that needs files calls importFiles first,
    // and one that needs another language rebuilds the state itself. The state is made here just
    // when there is none.
    DetailColumn& show()
    {
        if (!state) makeState();
        column = std::make_unique<DetailColumn>(*state);
        // The column gets pointers to the fixture's own panel and opener and a callback that
        // captures the fixture, so these have to outlive it. TearDown sees to that by resetting
        // the column.
        column->setServices({&panel, &opener, [this](const QString& m) { alerts << m; }, nullptr});
        column->resize(ContentView::kDefaultDetailWidth, 1500);
        column->show();
        settle(20);
        return *column;
    }
    // Needs a column, so show() has to come first.
    DetailFilesTab& files() const { return *column->filesTab(); }
    // Finds each label by its object name, so renaming "caption" in the card breaks this lookup. A
    // row without such a label would be a null dereference.
    static QStringList captions(const QList<QWidget*>& rows)
    {
        QStringList out;
        for (QWidget* row : rows) out << row->findChild<QLabel*>(u("caption"))->text();
        return out;
    }
    // The same lookup for the right-hand text, which is a WrappingText and not a QLabel. The type
    // is part of the search.
    static QStringList values(const QList<QWidget*>& rows)
    {
        QStringList out;
        for (QWidget* row : rows) out << row->findChild<WrappingText*>(u("value"))->text();
        return out;
    }

    std::unique_ptr<DetailColumn> column;
    ScriptedPanel panel;
    RecordingOpener opener;
    QStringList alerts;
};

TEST_F(DetailColumnTest, ThreeCardsWithoutASelectionAndSevenWithOne)
{
    importFiles();
    show();
    DetailFilesTab& tab = files();
    // Compares widget pointers in sequence, so this checks the order of the cards as well as which
    // ones are shown.
    EXPECT_EQ(tab.shownCards(), (QList<QWidget*>{tab.batchCard(), tab.tagEditor(), tab.exportCard()}));
    TagEditorCard* editor = tab.tagEditor();
    EXPECT_FALSE(editor->field()->isEnabled());
    EXPECT_FALSE(editor->addButton()->isEnabled());
    EXPECT_FALSE(editor->supplementButton()->isEnabled());
    EXPECT_TRUE(editor->chips()->chips().isEmpty());
    EXPECT_TRUE(editor->groupRows()->findChildren<QWidget*>().isEmpty());

    select(u(".pdf"));
    EXPECT_EQ(tab.shownCards(), (QList<QWidget*>{tab.batchCard(), tab.preview(), tab.pathCard(), tab.exifCard(),
                                                 tab.referenceCard(), tab.tagEditor(), tab.exportCard()}));
    EXPECT_EQ(tab.pathCard()->name()->text(), u("Harbour report.pdf"));
    EXPECT_EQ(captions(tab.pathCard()->rows()),
              (QStringList{u("VAULT COPY"), u("RELATIVE PATH"), u("ANALYSIS NOTE"), u("SIZE")}));
    EXPECT_EQ(tab.exifCard()->notice()->text(), u("Current file is not an image, so no image metadata."));
    EXPECT_TRUE(editor->field()->isEnabled());

    // A selection the workspace no longer holds is none.
    state->setSelectedFileID(999);
    settle(20);
    EXPECT_EQ(tab.shownCards().size(), 3);
}

TEST_F(DetailColumnTest, APhotoShowsItsCameraAndMetadata)
{
    importFiles();
    show();
    select(u("cat.jpg"));
    // The PDF has four rows. The photo gets three more, for camera, date and pixel size, and the
    // wait allows for their arriving after the selection.
    ASSERT_TRUE(spinUntil([&] { return files().pathCard()->rows().size() == 7; }));
    // Skips the four rows that every file shares in this fixture. The size 64×48 is the one given
    // to makeJpeg.
    EXPECT_EQ(values(files().pathCard()->rows()).mid(4), (QStringList{u("Canon EOS R5"), u("2024:05:01 10:11:12"), u("64×48")}));
    EXPECT_TRUE(files().exifCard()->notice()->isHidden());
    // The first row is left out of the comparison. The rest are 71.6 rounded to 72 and the two
    // keywords joined by an ideographic comma.
    EXPECT_EQ(values(files().exifCard()->rows()).mid(1), (QStringList{u("72"), u("cat、sofa")}));
}

// Needs no state or store, hence the plain TEST. Upper case can change a caption's length: the
// five letters of Größe become the six of GRÖSSE, since ß turns into SS, while Japanese has no
// case and stays as it is.
TEST(DetailCardTest, CaptionsAreInCapitalsWhereTheScriptHasThem)
{
    const struct {
        const char* caption;
        const char* shown;
    } cases[] = {{"Relative Path", "RELATIVE PATH"}, {"相対パス", "相対パス"}, {"Größe", "GRÖSSE"}};
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> row(DetailCard::labeled(u(c.caption), u("vault/a b.pdf"), nullptr));
        EXPECT_EQ(row->findChild<QLabel*>(u("caption"))->text(), u(c.shown));
        auto* value = row->findChild<WrappingText*>(u("value"));
        EXPECT_EQ(value->text(), u("vault/a b.pdf"));
        EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}

TEST_F(DetailColumnTest, OpeningResetsTheModeAndNeverRunsAScript)
{
    importFiles();
    const QString pdf = named(u(".pdf"))->physicalURL;
    const QString script = named(u("run.sh"))->physicalURL;
    // Gives the stored PDF mode 755 and the script 700. Both must read 644 in the recorded calls,
    // which shows that the mode is reset before the opener is asked and not after.
    ASSERT_TRUE(QFile::setPermissions(pdf, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    show();
    select(u(".pdf"));
    QTest::mouseClick(files().pathCard()->openButton(), Qt::LeftButton);
    QTest::mouseClick(files().pathCard()->revealButton(), Qt::LeftButton);
    // The preview's double click opens too, wherever inside it lands.
    auto* preview = qobject_cast<FilePreviewCard*>(files().preview());
    ASSERT_TRUE(preview);
    // The preview's view is built some time after the selection. Without the wait, childAt could
    // find no inner widget or one that is about to be replaced.
    ASSERT_TRUE(spinUntil([&] { return preview->presentationView() != nullptr; }));
    QWidget* inside = preview->childAt(preview->rect().center());
    ASSERT_TRUE(inside);
    // Sent to the innermost widget at the centre, not to the card, so the test fails if the inner
    // view swallows the double click.
    QTest::mouseDClick(inside, Qt::LeftButton, {}, inside->rect().center());
    // From here the same open button must lead to a reveal, because the selected file is a script.
    select(u("run.sh"));
    QTest::mouseClick(files().pathCard()->openButton(), Qt::LeftButton);
    const QString pdfName = QFileInfo(pdf).fileName();
    // The names come from the stored paths, since a stored copy need not keep the name it was
    // imported under. Four clicks give four entries, in click order.
    EXPECT_EQ(opener.calls, (QStringList{u("open ") + pdfName + u(" 644"), u("reveal ") + pdfName + u(" 644"),
                                         u("open ") + pdfName + u(" 644"), u("reveal ") + QFileInfo(script).fileName() + u(" 644")}));

    // A copy that went away: nothing is opened.
    opener.calls.clear();
    // The file stays selected while its copy is gone from disk. An opener that was called anyway
    // would leave an entry with mode 0, so an empty list proves that no call was made.
    ASSERT_TRUE(QFile::remove(script));
    QTest::mouseClick(files().pathCard()->openButton(), Qt::LeftButton);
    EXPECT_TRUE(opener.calls.isEmpty());
}

// A file manager of the test's own on a private session bus.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
public Q_SLOTS:
    // The parameter types form the D-Bus signature, an array of strings and then a string, and a
    // call with other types would not reach this slot. The second argument is the startup id,
    // which the test ignores.
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

TEST_F(DetailColumnTest, ShowInFinderAsksTheFileManagerOverTheBus)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-run-session did not start";
    QDBusConnection services = bus.connect();
    FileManagerStandIn manager;
    // The object is registered before the name is claimed, so whoever finds the name on the bus
    // also finds something to answer there.
    ASSERT_TRUE(services.registerObject(u("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(services.registerService(u("org.freedesktop.FileManager1")));
    DesktopFileOpener desktop(bus.connect());

    importFiles();
    show();
    // Replaces the services that show() installed, so the reveal goes to the real desktop opener
    // instead of the recording one.
    column->setServices({&panel, &desktop, {}, nullptr});
    select(u(".pdf"));
    QTest::mouseClick(files().pathCard()->revealButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 5000));
    // The file manager expects URIs, not paths. FullyEncoded percent-encodes special characters,
    // so a space is compared as %20.
    EXPECT_EQ(manager.shown.first(), QStringList{QUrl::fromLocalFile(named(u(".pdf"))->physicalURL).toString(QUrl::FullyEncoded)});
}

TEST_F(DetailColumnTest, TheTagEditorEditsTheSelectedFile)
{
    importFiles();
    // The group is in the shared store before the column is built. The order of its tags matters
    // below, where a member is picked by index.
    TagGroupsStore::shared().setGroups({[] {
        TagGroup g;
        g.name = u("state");
        g.tags = {u("draft"), u("final")};
        return g;
    }()});
    show();
    select(u(".pdf"));
    // Kept for the comparison further down: changing a file's tags must not change which file is
    // selected.
    const qint64 id = *state->selectedFileID();
    TagEditorCard* editor = files().tagEditor();

    // Blank input counts as no tag: the add button stays disabled, and Return leaves the field
    // empty.
    QTest::keyClicks(editor->field(), u(" \t"));
    EXPECT_FALSE(editor->addButton()->isEnabled());
    QTest::keyClick(editor->field(), Qt::Key_Return);
    EXPECT_EQ(editor->field()->text(), QString());
    QTest::keyClicks(editor->field(), u("draft"));
    EXPECT_TRUE(editor->addButton()->isEnabled());
    QTest::mouseClick(editor->addButton(), Qt::LeftButton);
    settle(20);
    EXPECT_TRUE(editor->chips()->tags().contains(u("draft")));
    EXPECT_EQ(state->tagDraft(), QString());

    // The group the file now takes part in, its member switched from its row.
    const auto rows = editor->groupRows()->findChildren<GroupTransitionRow*>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->activeMember(), u("draft"));
    // Index 1 is "final", the second tag of the group. The members exclude each other, so the
    // click adds "final" and takes "draft" away in one step.
    rows.first()->memberButtons().at(1)->click();
    settle(20);
    EXPECT_TRUE(named(u(".pdf"))->tags.contains(u("final")));
    EXPECT_FALSE(named(u(".pdf"))->tags.contains(u("draft")));

    // A chip's button removes its tag.
    QWidget* chip = nullptr;
    for (QWidget* c : editor->chips()->chips())
        if (c->findChild<QLabel*>(u("tagText"))->text() == u("final")) chip = c;
    // Stays null if no chip carries the tag, and the test stops here rather than clicking through
    // a null pointer.
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip->findChild<QToolButton*>(u("removeTag")), Qt::LeftButton);
    settle(20);
    EXPECT_FALSE(editor->chips()->tags().contains(u("final")));
    EXPECT_EQ(state->selectedFileID(), id);

    // Smart Retag: disabled for every file while one runs; the spinner only on its own file.
    editor->supplementButton()->click();
    // Checked straight after the click, before the event loop turns, so the button must react at
    // once and not when the work is finished.
    EXPECT_FALSE(editor->supplementButton()->isEnabled());
    EXPECT_TRUE(editor->supplementButton()->spinner()->isVisible());
    select(u("cat.jpg"));
    EXPECT_FALSE(editor->supplementButton()->isEnabled());
    EXPECT_FALSE(editor->supplementButton()->spinner()->isVisible());
    // The file id is cleared when the run ends. The button then comes back for the photo too,
    // although the run belonged to the PDF.
    ASSERT_TRUE(spinUntil([&] { return !state->supplementingFileID(); }));
    EXPECT_TRUE(editor->supplementButton()->isEnabled());
}

TEST_F(DetailColumnTest, TheImportCardSpeaksFourLanguagesAndFollowsTheBatch)
{
    const QString english = u("Batch Import Archives / Folders");
    const struct {
        AppLanguage lang;
        QString title;
        QString zone;
    } cases[] = {
        {AppLanguage::en, english, u("Batch Import ZIP Archive")},
        {AppLanguage::ko, english, u("Batch Import ZIP Archive")},
        {AppLanguage::de, english, u("Batch Import ZIP Archive")},
        {AppLanguage::ja, u("アーカイブ / フォルダの一括取り込み"), u("ZIP アーカイブの一括取り込み")},
        {AppLanguage::zhHant, u("批次匯入歸檔 / 資料夾"), u("批次匯入 ZIP 歸檔")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatchImportCard::titleText(c.lang), c.title);
        EXPECT_EQ(BatchImportCard::zoneText(c.lang), c.zone);
        // Both sides are yes-or-no answers: the description must equal the English one exactly
        // when the title does. Korean and German fall back to English in both, so true equals
        // true. Japanese differs in both, so false equals false.
        EXPECT_EQ(BatchImportCard::descriptionText(c.lang) == BatchImportCard::descriptionText(AppLanguage::en),
                  c.title == english);
    }

    show();
    BatchImportCard* card = files().batchCard();
    EXPECT_TRUE(card->dropZone()->isVisible());
    EXPECT_FALSE(card->progress()->isVisible());
    const QString archive = home.file(u("drop/a.zip"));
    ASSERT_TRUE(Fixtures::makeZip(archive, {Fixtures::ZipEntry{u("a.txt"), "harbour"}}));
    EXPECT_TRUE(card->dropZone()->drop({archive}));
    // No settling before these checks: the card must swap the drop zone for the progress bar
    // within the drop itself.
    EXPECT_TRUE(card->progress()->isVisible());
    EXPECT_TRUE(card->status()->isVisible());
    EXPECT_FALSE(card->dropZone()->isVisible());
    ASSERT_TRUE(spinUntil([&] { return !batch->isImporting(); }));
    EXPECT_TRUE(card->dropZone()->isVisible());
    EXPECT_FALSE(card->status()->isVisible());
}

TEST_F(DetailColumnTest, TheExportCardsButtonsAndTheirExports)
{
    importFiles();
    show();
    ExportCard* card = files().exportCard();
    EXPECT_EQ(card->hint()->text(), u("First select tags in canvas, then export summary for those files."));
    // The summary depends on selected tags, and none are selected yet. The other two exports do
    // not, so their buttons are enabled from the start.
    EXPECT_FALSE(card->summaryButton()->isEnabled());
    EXPECT_TRUE(card->csvButton()->isEnabled());
    EXPECT_TRUE(card->citationButton()->isEnabled());

    // The CSV covers the visible files; the citations only the two compared ones.
    ASSERT_TRUE(QDir().mkpath(home.file(u("out"))));
    panel.answer = home.file(u("out/selection.csv"));
    card->csvButton()->click();
    const QString csv = QString::fromUtf8(Fixtures::readFile(*panel.answer));
    EXPECT_EQ(alerts, QStringList());
    // Three files and one header line make four line ends, which also means that no cell may
    // contain a line break.
    EXPECT_EQ(csv.count(u'\n'), 4) << csv.toStdString();
    const QList<VaultFile> all = vault->files();
    state->setCompareIDs({all[0].id, all[1].id});
    panel.answer = home.file(u("out/refs.ris"));
    // Calls the card directly with the style's number, without going through the button. Each RIS
    // record opens with one TY line, so two compared files out of three give a count of two.
    card->exportCitations(static_cast<int>(ReferenceKit::Style::ris));
    EXPECT_EQ(QString::fromUtf8(Fixtures::readFile(*panel.answer)).count(u("TY  - ")), 2);

    // The summary: the done line reveals what was written; a failure keeps it and shows below.
    const QString tag = all[0].tags.value(0);
    // value(0) yields an empty string for a file without tags. The import is expected to have
    // given the first file at least one, and the summary needs a real tag.
    ASSERT_FALSE(tag.isEmpty());
    state->setSelectedTagNames({tag});
    settle(20);
    ASSERT_TRUE(card->summaryButton()->isEnabled());
    card->summaryButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !state->exportingSummary(); }));
    settle(20);
    ASSERT_TRUE(card->doneLine()->isVisible());
    EXPECT_TRUE(card->doneLine()->text().startsWith(u("Written to summaries/")));
    // Drops the earlier calls so that the single entry expected below can come only from the click
    // on the done line.
    opener.calls.clear();
    QTest::mouseClick(card->doneLine(), Qt::LeftButton);
    ASSERT_EQ(opener.calls.size(), 1);
    EXPECT_TRUE(opener.calls.first().startsWith(u("reveal ")));
    state->setSelectedTagNames({u("  ")});
    settle(20);
    // The selection holds one name made of spaces, so it is not empty but contains no usable tag.
    // The export is started on the state, not through the button, and must fail with the same
    // words as the hint.
    state->exportTagSummary();
    ASSERT_TRUE(spinUntil([&] { return !state->exportingSummary(); }));
    settle(20);
    EXPECT_TRUE(card->doneLine()->isVisible());
    EXPECT_EQ(card->error()->text(), u("First select tags in canvas, then export summary for those files."));

    // While one runs the button waits behind its spinner.
    state->setExportingSummary(true);
    settle(20);
    EXPECT_FALSE(card->summaryButton()->isEnabled());
    EXPECT_TRUE(card->summaryButton()->spinner()->isVisible());
    // The flag was set by hand and no export is running that would clear it, so the test has to do
    // so itself.
    state->setExportingSummary(false);

    QTest::mouseClick(card->folderButton(), Qt::LeftButton);
    EXPECT_EQ(opener.calls.last(), u("folder ") + root() + u("/summaries"));
}

TEST_F(DetailColumnTest, TheTabsFollowTheStateAndTheAITabDoesNotScroll)
{
    show();
    EXPECT_EQ(column->tabs()->items(), (QStringList{u("Files"), u("Dreams"), u("AI Assistant")}));
    // The assistant's page is created on first use. It is null until its tab is chosen and must
    // exist as soon as setDetailTab returns, since nothing settles in between.
    EXPECT_EQ(column->aiTab(), nullptr);
    state->setDetailTab(DetailTab::ai);
    ASSERT_NE(column->aiTab(), nullptr);
    EXPECT_EQ(column->pages()->currentWidget(), column->aiTab());
    EXPECT_EQ(column->tabs()->currentIndex(), 2);
    // The other direction: a click on the first segment must change the state, where the step
    // before changed the state and checked the control.
    QTest::mouseClick(column->tabs(), Qt::LeftButton, {}, column->tabs()->segmentRect(0).center());
    EXPECT_EQ(state->detailTab(), DetailTab::files);
    // The Files page sits inside a scroll area, while the assistant's page was itself the current
    // widget of the stack, with no scroll area around it.
    EXPECT_NE(qobject_cast<QScrollArea*>(column->pages()->currentWidget()), nullptr);
}

TEST_F(DetailColumnTest, EveryLabelIsWholeAtTheDefaultWidthInEveryLanguage)
{
    // Saved for a look when PLIVET_SCREENSHOT_DIR is set.
    const QString dir = qEnvironmentVariable("PLIVET_SCREENSHOT_DIR");
    importFiles();
    for (const AppLanguage lang : AppLanguages::allCases()) {
        const QString name = AppLanguages::rawValue(lang);
        // The order counts: the column goes before the state it was built on is replaced, the
        // choice is stored before the new LanguageStore is made, and the state is built after
        // that. Show() would otherwise reuse the old state.
        column.reset();
        Defaults::shared().setString(QString::fromLatin1(LanguageStore::kChoiceKey), name);
        language = std::make_unique<LanguageStore>();
        makeState();
        show();
        // The width the detail split gives the column when nothing is stored.
        const int width = std::max(ContentView::kDefaultDetailWidth, column->minimumColumnWidth(ContentView::kMinDetailWidth));
        // Takes the larger of the default width and the column's own minimum, so a language with
        // long labels is measured at the width it would really get.
        column->resize(width, 2600);
        select(u(".pdf"));
        ReferenceCardModel& citation = files().referenceCard()->model();
        // The citation is filled in after the selection. Measuring earlier would leave out the
        // labels that come with it.
        ASSERT_TRUE(spinUntil([&] { return citation.reference().has_value(); }));
        settle(50);
        const QStringList cut = WholeLabels::cut(column.get());
        EXPECT_TRUE(cut.isEmpty()) << name.toStdString() << ":\n" << WholeLabels::report(cut);
        if (!dir.isEmpty()) column->grab().save(dir + u("/detail-labels-") + name + u(".png"));
        state->setDetailTab(DetailTab::dreams);
        settle(20);
        const QStringList cutDreams = WholeLabels::cut(column.get());
        EXPECT_TRUE(cutDreams.isEmpty()) << name.toStdString() << " dreams:\n" << WholeLabels::report(cutDreams);
        // Put back before the next language, whose first measurement is of the Files tab.
        state->setDetailTab(DetailTab::files);
    }
}

TEST_F(DetailColumnTest, Screenshots)
{
    // Saved for a look when PLIVET_SCREENSHOT_DIR is set.
    const QString dir = qEnvironmentVariable("PLIVET_SCREENSHOT_DIR");
    importFiles();
    const struct {
        const char* name;
        const char* file;
        AppLanguage lang;
        ThemeMode mode;
    } passes[] = {
        {"pdf", ".pdf", AppLanguage::en, ThemeMode::light},
        {"photo", "cat.jpg", AppLanguage::en, ThemeMode::light},
        {"dark", "cat.jpg", AppLanguage::en, ThemeMode::dark},
        {"japanese", ".pdf", AppLanguage::ja, ThemeMode::light},
    };
    for (const auto& pass : passes) {
        column.reset();
        ThemeStore::shared().setMode(pass.mode);
        // The mode is set in the store and also applied to the application, so that both agree
        // before the column is built.
        AppAppearance::apply(pass.mode == ThemeMode::dark);
        Defaults::shared().setString(QString::fromLatin1(LanguageStore::kChoiceKey), AppLanguages::rawValue(pass.lang));
        language = std::make_unique<LanguageStore>();
        makeState();
        show();
        select(u(pass.file));
        settle(300);
        const QImage shot = column->grab().toImage();
        // Runs whether or not a folder is set, so without one the test still checks that the
        // column can be drawn in each pass.
        EXPECT_FALSE(shot.isNull());
        if (!dir.isEmpty()) shot.save(dir + u("/detail-column-") + u(pass.name) + u(".png"));
    }
    // The theme store and the application's appearance are shared by the whole process. They are
    // put back here so the last pass does not leak into later tests, and the column goes first so
    // that it does not restyle itself.
    column.reset();
    ThemeStore::shared().setMode(ThemeMode::system);
    AppAppearance::apply(false);
}

}  // namespace

#include "DetailColumnTest.moc"
