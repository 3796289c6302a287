// The preview card the detail column places follows the selected file.
#include "../../core/window/WindowTesting.h"

#include "main/FilePreviewCard.h"
#include "main/TextFilePreview.h"

#include <QTest>

#include <memory>

namespace {

// Here the card is never given a file directly: following() ties it to the window state, and the
// test only changes the selected id. The checks come right after each change without waiting, so
// the card has to react within setSelectedFileID.
class FilePreviewFollowingTest : public WindowTest {};

TEST_F(FilePreviewFollowingTest, CardFollowsTheSelectedFile)
{
    VaultFile note = record(1, {QStringLiteral("cat")});
    note.physicalURL = home.file(QStringLiteral("Workspace/") + note.filePath);
    ASSERT_TRUE(Fixtures::writeFile(note.physicalURL, "a note about cats\n"));
    vault->setFiles({note, record(2, {QStringLiteral("cat")})});
    makeState();

    // With a null parent the unique_ptr is the only owner, and as a local it destroys the card
    // before the fixture's state goes.
    const std::unique_ptr<FilePreviewCard> made(FilePreviewCard::following(*state, nullptr));
    FilePreviewCard* card = made.get();
    EXPECT_FALSE(card->presentation());

    state->setSelectedFileID(1);
    ASSERT_TRUE(card->presentation());
    EXPECT_EQ(*card->presentation(), FilePreviewChoice::Presentation::text);
    auto* text = qobject_cast<TextFilePreview*>(card->presentationView());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->currentPath(), note.physicalURL);

    state->setSelectedFileID(std::nullopt);
    EXPECT_FALSE(card->presentation());
}

}  // namespace
