/*
 * Checks how a keyword draft is split into tags, then drives BatchEXIFPanel through its two
 * callbacks. One callback hands the panel the fixture's file list; the other records each step the
 * panel asks for and returns a number the test chose. A write runs from the keyword field through
 * the parsed tags and the ids of the image files to a single step, and the returned number ends up
 * in the done line. Tests therefore set files and updated before they act.
 */
#include "ingest/BatchEXIFPanel.h"

#include "Fixtures.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TEST(BatchKeywords, ParsedTags)
{
    // Separators are the comma, its two East Asian forms, the blank and the newline. Order and
    // duplicates stay, and case counts: "cup, cup, Cup" gives three tags. Pieces left empty are
    // dropped, so a draft of nothing but separators gives an empty list.
    const struct {
        const char* draft;
        QStringList tags;
    } cases[] = {
        {"cup、tea，mug\nbowl", {u("cup"), u("tea"), u("mug"), u("bowl")}},
        {"cup、tea，mug bowl", {u("cup"), u("tea"), u("mug"), u("bowl")}},
        {" , ,, \n", {}},
        {"cup, cup, Cup", {u("cup"), u("cup"), u("Cup")}},
        {"a\tb", {u("a\tb")}},           // a tab does not separate
        {"a\r\nb", {u("a\r\nb")}},       // nor does a CR LF pair
        {"\ta ,b\t", {u("a"), u("b")}},  // pieces are trimmed
        {"x;y", {u("x;y")}},
    };
    for (const auto& c : cases) EXPECT_EQ(BatchEXIFPanel::parsedTags(u(c.draft)), c.tags) << c.draft;
}

class BatchPanel : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Read through a callback, so a test may change the list while the panel is open and then call
    // refresh().
    QList<BatchEXIFPanel::File> files;
    QList<AskNextStep> steps;
    // What the write callback reports back. It is independent of the file list, which lets a test
    // tell the reported count from the number of images.
    int updated = 0;

    QString jpeg(const char* name)
    {
        const QString path = dir.filePath(u(name));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_TRUE(Fixtures::makeJpeg(path, 8, 8));
        return path;
    }
    QString pngWithoutExtension(const char* name)
    {
        const QString path = dir.filePath(u(name));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The format is named outright because save() otherwise picks it from the suffix, and this
        // name has none. Only the content tells that the file is a picture.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    QString text(const char* name)
    {
        const QString path = dir.filePath(u(name));
        EXPECT_TRUE(Fixtures::writeFile(path, "plain words"));
        return path;
    }
    std::unique_ptr<BatchEXIFPanel> open(AppLanguage lang = AppLanguage::en)
    {
        // Both callbacks capture the fixture, so the panel must not outlive it; the tests keep it
        // in a local variable.
        auto panel = std::make_unique<BatchEXIFPanel>([this] { return files; },
                                                      [this](const AskNextStep& step) {
                                                          steps.append(step);
                                                          return updated;
                                                      },
                                                      lang);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        return panel;
    }
};

TEST_F(BatchPanel, WithoutImagesTheHintSaysZeroAndWritingIsOff)
{
    // The list is not empty, but its one file is text, so the hint has to count images and not
    // files.
    files = {{1, text("notes.txt")}};
    const auto panel = open();
    EXPECT_EQ(panel->hintLabel()->text(),
              u("The keywords below will be merged into 0 photo(s) in the current Vault and written to IPTC Keywords. "
                "Existing tags are kept."));
    QTest::keyClicks(panel->keywordField(), u("cup tea"));
    EXPECT_FALSE(panel->writeButton()->isEnabled());
    // Return is a second way to write and must obey the same condition as the disabled button.
    QTest::keyClick(panel->keywordField(), Qt::Key_Return);
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(BatchPanel, OnlyCommasAndBlanksKeepWritingOff)
{
    // An image is present here, so the missing keyword is the only thing that can keep writing
    // off.
    files = {{1, jpeg("a.jpg")}};
    const auto panel = open();
    QTest::keyClicks(panel->keywordField(), u(" , ,"));
    EXPECT_FALSE(panel->writeButton()->isEnabled());
    QTest::keyClick(panel->keywordField(), Qt::Key_Return);
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(BatchPanel, WritesOneStepOverEveryImageAndReportsTheCount)
{
    // The ids are out of numeric order, with a text file in between, to show that the images keep
    // the order of the list: 7, 9, 4 and not 4, 7, 9. The mix covers an upper-case suffix and a
    // picture without any.
    files = {{7, jpeg("a.jpg")}, {3, text("b.txt")}, {9, pngWithoutExtension("scan")}, {4, jpeg("c.JPG")}};
    // Different from the three images on purpose: the done line must say 12, the number the
    // callback returned.
    updated = 12;
    const auto panel = open();
    EXPECT_EQ(panel->imageFileIds(), (QList<qint64>{7, 9, 4}));
    EXPECT_TRUE(panel->hintLabel()->text().contains(u(" 3 photo(s)")));
    EXPECT_TRUE(panel->doneLabel()->isHidden());
    // insert() puts the newline into the field as text, so the draft read back below can be
    // compared whole.
    panel->keywordField()->insert(u("cup、tea，mug\nbowl"));
    EXPECT_TRUE(panel->writeButton()->isEnabled());
    QTest::mouseClick(panel->writeButton(), Qt::LeftButton);

    // One step carries all three images. ASSERT stops here because at(0) on an empty list is
    // invalid.
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps.at(0), (AskNextStep{u("write_keywords"), QString(), {7, 9, 4}, {u("cup"), u("tea"), u("mug"), u("bowl")}}));
    EXPECT_EQ(panel->appliedCount(), 12);
    EXPECT_FALSE(panel->doneLabel()->isHidden());
    EXPECT_EQ(panel->doneLabel()->text(), u("Wrote tags / IPTC on 12 file(s)."));
    EXPECT_EQ(panel->draft(), u("cup、tea，mug\nbowl"));  // the field keeps its text
    EXPECT_TRUE(panel->isVisible());                       // and the sheet stays open

    // The second write replaces the first result: the line says 5, not 17.
    updated = 5;
    QTest::keyClick(panel->keywordField(), Qt::Key_Return);  // Return writes like the button
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(panel->doneLabel()->text(), u("Wrote tags / IPTC on 5 file(s)."));
}

TEST_F(BatchPanel, TheHintFollowsTheFileList)
{
    const auto panel = open();
    EXPECT_TRUE(panel->hintLabel()->text().contains(u(" 0 photo(s)")));
    files = {{1, jpeg("a.jpg")}, {2, jpeg("b.jpeg")}};
    // The panel asks the file callback again here, so the hint goes from 0 to 2 without reopening.
    panel->refresh();
    EXPECT_TRUE(panel->hintLabel()->text().contains(u(" 2 photo(s)")));
}

TEST_F(BatchPanel, CaptionsInFourLanguagesEnglishForTheRest)
{
    const struct {
        AppLanguage lang;
        const char* title;
        const char* placeholder;
        const char* cancel;
        const char* write;
    } cases[] = {
        {AppLanguage::ja, "EXIF を一括編集", "キーワード（カンマ・空白区切り）", "キャンセル", "IPTC に書き込む"},
        {AppLanguage::zhHans, "批量修改 EXIF", "关键词，逗号或空格分隔", "取消", "写入 IPTC"},
        {AppLanguage::zhHant, "批次修改 EXIF", "關鍵詞，以逗號或空格分隔", "取消", "寫入 IPTC"},
        {AppLanguage::en, "Batch Edit EXIF", "Keywords, separated by commas or spaces", "Cancel", "Write to IPTC"},
        {AppLanguage::ko, "Batch Edit EXIF", "Keywords, separated by commas or spaces", "Cancel", "Write to IPTC"},
        {AppLanguage::es, "Batch Edit EXIF", "Keywords, separated by commas or spaces", "Cancel", "Write to IPTC"},
        {AppLanguage::pt, "Batch Edit EXIF", "Keywords, separated by commas or spaces", "Cancel", "Write to IPTC"},
        {AppLanguage::fr, "Batch Edit EXIF", "Keywords, separated by commas or spaces", "Cancel", "Write to IPTC"},
        {AppLanguage::de, "Batch Edit EXIF", "Keywords, separated by commas or spaces", "Cancel", "Write to IPTC"},
    };
    // These panels are not shown: the captions must be in place once the constructor is done. The
    // stub callbacks offer no files and write nothing.
    for (const auto& c : cases) {
        BatchEXIFPanel panel([] { return QList<BatchEXIFPanel::File>{}; }, [](const AskNextStep&) { return 0; }, c.lang);
        // Printed on failure to tell which language broke, since five of the cases expect the same
        // English texts.
        const int which = static_cast<int>(c.lang);
        EXPECT_EQ(panel.titleLabel()->text(), u(c.title)) << which;
        EXPECT_EQ(panel.keywordField()->placeholderText(), u(c.placeholder)) << which;
        EXPECT_EQ(panel.cancelButton()->text(), u(c.cancel)) << which;
        EXPECT_EQ(panel.writeButton()->text(), u(c.write)) << which;
    }
    // The longer hint falls back to English as well, with its count filled in.
    BatchEXIFPanel korean([] { return QList<BatchEXIFPanel::File>{}; }, [](const AskNextStep&) { return 0; }, AppLanguage::ko);
    EXPECT_TRUE(korean.hintLabel()->text().startsWith(u("The keywords below will be merged into 0 photo(s)")));
}

TEST_F(BatchPanel, CancelAndEscapeClose)
{
    const auto panel = open();
    EXPECT_GE(panel->width(), 440);
    // The key goes to the keyword field, where the typing happens, and must still close the panel.
    QTest::keyClick(panel->keywordField(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    // A second panel is needed because Escape has already closed the first.
    const auto again = open();
    QTest::mouseClick(again->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(again->isVisible());
    // Neither way of closing may send a write on its way out.
    EXPECT_TRUE(steps.isEmpty());
}

}  // namespace
