/*
 * Puts a DreamReaderView inside a real dialog and checks what it draws, where the focus sits and
 * which host callbacks it fires. Each open() builds a new sheet around one dream and wires the
 * callbacks to counters in the fixture. The tests then send mouse and key events and read the
 * counters back. The counters run on across sheets within one test, so expected values add up from
 * one open() to the next.
 */
#include "dreams/DreamReaderView.h"

#include "dreams/CapsuleButton.h"
#include "dreams/ChaosTables.h"
#include "dreams/GradientTitle.h"

#include "../../core/dreams/DreamTesting.h"

#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

class DreamReaderTest : public TempHomeTest {
protected:
    // The reader in a dialog of its own, as the host shows it.
    void open(const DreamRecord& dream, AppLanguage lang = AppLanguage::en)
    {
        // Replacing the sheet deletes the previous dialog together with the reader inside it, so
        // widget pointers taken before a second open() must not be used after it.
        sheet = std::make_unique<QDialog>();
        // The close, archive and pop callbacks have the same shape, so only their position tells
        // them apart; the separate counters would show a swap.
        reader = new DreamReaderView(
            lang, dream, [this] { ++closed; }, [this](const QString& name) { traced.append(name); },
            [this] { ++archived; }, [this] { ++popped; }, sheet.get());
        auto* layout = new QVBoxLayout(sheet.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(reader);
        sheet->resize(600, 640);
        sheet->show();
        // Focus and key tests need an active window. A failed ASSERT here leaves open() only, and
        // the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    }

    std::unique_ptr<QDialog> sheet;
    // Not owned here: the sheet is its parent, so it lives until the next open() or the end of the
    // test.
    DreamReaderView* reader = nullptr;
    int closed = 0;
    int archived = 0;
    int popped = 0;
    QStringList traced;
};

TEST_F(DreamReaderTest, ShowsTheStyleTheWeaverAndTheTriggerAndTheRiddlesWhenThereAreAny)
{
    DreamRecord model = sampleDream(u("dream_llm"));
    model.source = DreamSourceKind::llm;
    model.trigger = DreamTrigger::tagThreshold;
    // No riddles must hide the riddle card, while the empty spark below leaves its own box
    // standing.
    model.riddles = {};
    model.inspirationSpark = QString();
    DreamRecord odd = sampleDream(u("dream_odd"));
    // A genre outside the tables: the chip is expected to show the raw id, space_opera.
    odd.genre = u("space_opera");
    odd.tone = u("warm_healing");
    odd.trigger = DreamTrigger::quietHours;
    odd.riddles = {u("Who holds the key?"), u("Why the gate?")};

    // Labels come from the tables themselves, so the cases test which chips appear and in what
    // order, not the wording.
    const auto genre = [](const char* id) { return ChaosTables::label(ChaosTables::genres(), u(id), AppLanguage::en); };
    const auto tone = [](const char* id) { return ChaosTables::label(ChaosTables::tones(), u(id), AppLanguage::en); };
    const struct {
        DreamRecord dream;
        QStringList chips;
        bool riddleCard;
        QString riddle;
        QString spark;
    } cases[] = {
        {sampleDream(), {genre("cyberpunk"), tone("cold_suspense"), u("Local collision"), u("Manual")}, true, u("Why?"),
         u("Rest in the same crease.")},
        {model, {genre("cyberpunk"), tone("cold_suspense"), u("Woven by model"), u("New tag threshold")}, false, QString(),
         QString()},
        {odd, {u("space_opera"), tone("warm_healing"), u("Local collision"), u("Quiet hours")}, true,
         u("Who holds the key?  /  Why the gate?"), u("Rest in the same crease.")},
    };
    open(sampleDream());
    // If the table gave back the bare id for a known genre, the fallback case could not be told
    // from a real label.
    ASSERT_NE(genre("cyberpunk"), u("cyberpunk"));
    // All cases go through one reader, so the riddle card has to hide for the second dream and
    // come back for the third, with nothing left over from the dream before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dream.id.toStdString());
        reader->setDream(c.dream);  // the host's next unread dream, in the same sheet
        EXPECT_EQ(reader->titleView()->text(), c.dream.dreamTitle);
        EXPECT_EQ(reader->metaChipTexts(), c.chips);
        // isVisibleTo asks about the card's own state inside the reader, whether or not the window
        // itself is on screen.
        EXPECT_EQ(reader->riddleCard()->isVisibleTo(reader), c.riddleCard);
        if (c.riddleCard) {
            EXPECT_EQ(reader->riddleText()->text(), c.riddle);
        }
        EXPECT_TRUE(reader->sparkText()->parentWidget()->isVisibleTo(reader));
        EXPECT_EQ(reader->sparkText()->text(), c.spark);
        EXPECT_EQ(reader->storyView()->toPlainText(), c.dream.storyContent);
        ASSERT_EQ(reader->tagChips().size(), 2);
        EXPECT_EQ(reader->tagChips()[0]->text(), u("#Tokyo"));
        EXPECT_EQ(reader->tagChips()[1]->text(), u("#Paris"));
    }
}

TEST_F(DreamReaderTest, TheCloseButtonHoldsTheFocusAndEscapeAnywhereDoesWhatItDoes)
{
    open(sampleDream());
    EXPECT_EQ(sheet->focusWidget(), reader->closeButton());
    EXPECT_EQ(reader->closeButton()->toolTip(), u("Close"));
    EXPECT_EQ(reader->closeButton()->accessibleName(), u("Close"));

    // Exactly one call is expected, so an Escape handled by both the reader and the dialog would
    // show up as 2.
    QTest::keyClick(reader->closeButton(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);

    open(sampleDream());
    // With the focus in the story, that view gets the key first, and Escape must still close the
    // sheet.
    reader->storyView()->setFocus();
    QTest::keyClick(reader->storyView(), Qt::Key_Escape);
    EXPECT_EQ(closed, 2);
    EXPECT_FALSE(sheet->isVisible());

    open(sampleDream());
    QTest::mouseClick(reader->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 3);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(DreamReaderTest, ChipsAndActionsGoToTheHost)
{
    open(sampleDream());
    QTest::mouseClick(reader->tagChips()[1], Qt::LeftButton);
    // The host gets the tag's name without the # that the chip shows. Comparing the whole list
    // also rules out a second call.
    EXPECT_EQ(traced, QStringList{u("Paris")});
    QTest::mouseClick(reader->archiveButton(), Qt::LeftButton);
    QTest::mouseClick(reader->popButton(), Qt::LeftButton);
    EXPECT_EQ(archived, 1);
    EXPECT_EQ(popped, 1);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(sheet->isVisible());  // closing after these is the host's call
    EXPECT_EQ(reader->archiveButton()->toolTip(),
              u("Writes this dream as Markdown into workspace dreams/. Same level as vault."));
    EXPECT_EQ(reader->popButton()->toolTip(), u("Removes dream bubble from canvas only, does not write file."));
    // Clicking one of these must not take the focus away from the close button, which holds it
    // from the start.
    for (CapsuleButton* b : {reader->archiveButton(), reader->popButton(), reader->tagChips()[0]})
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
}

TEST_F(DreamReaderTest, MarkupInADreamIsShownCharacterForCharacter)
{
    DreamRecord d = sampleDream();
    d.dreamTitle = u("<i>T</i>");
    // The line break matters too: the plain text has to come back with it in place.
    d.storyContent = u("<b>x</b><img src=\"file:///etc/hostname\">\n<a href=\"https://example.org\">y</a>");
    d.inspirationSpark = u("<u>s</u>");
    d.riddles = {u("<h1>r</h1>")};
    d.sourceTags = {{u("<b>t</b>"), 1, std::nullopt}};
    open(d);
    EXPECT_EQ(reader->storyView()->toPlainText(), d.storyContent);
    // Had the story been parsed as HTML, the document would hold an image and toHtml() would write
    // an img tag. Literal text has its angle bracket escaped instead.
    EXPECT_FALSE(reader->storyView()->document()->toHtml().contains(u("<img")));
    EXPECT_EQ(reader->titleView()->text(), d.dreamTitle);
    // QLabel::text() returns the string it was given whatever the format, so comparing text alone
    // would pass even for a label that renders markup.
    for (QLabel* label : {reader->sparkText(), reader->riddleText()}) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(reader->sparkText()->text(), d.inspirationSpark);
    EXPECT_EQ(reader->tagChips()[0]->text(), u("#<b>t</b>"));
}

}  // namespace
