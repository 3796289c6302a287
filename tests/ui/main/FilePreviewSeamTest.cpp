// The preview card in the window's slot follows the selected file.
#include "../../core/window/WindowTesting.h"

#include "main/FilePreviewCard.h"
#include "main/TextFilePreview.h"
#include "main/WindowSeams.h"
#include "main/WindowSlots.h"

#include <QTest>

#include <memory>

namespace {

// The card is made through the seam here: a provider is registered, the seam builds a plain
// QWidget from it, and the cast shows that the widget really is the card. After that the selection
// drives it.
class FilePreviewSeamTest : public WindowTest {
protected:
    void TearDown() override
    {
        // The provider is registered for no particular window and would outlast the test, so an
        // empty one replaces it before the base class tears down the rest.
        WindowSeams::provide<FilePreviewSeam>({});
        WindowTest::TearDown();
    }
};

TEST_F(FilePreviewSeamTest, CardFollowsTheSelectedFile)
{
    VaultFile note = record(1, {QStringLiteral("cat")});
    note.physicalURL = home.file(QStringLiteral("Workspace/") + note.filePath);
    ASSERT_TRUE(Fixtures::writeFile(note.physicalURL, "a note about cats\n"));
    vault->setFiles({note, record(2, {QStringLiteral("cat")})});
    makeState();

    // Registration has to come before make, which builds the widget from whatever is provided at
    // that moment.
    WindowSeams::provide<FilePreviewSeam>(&FilePreviewCard::following);
    std::unique_ptr<QWidget> made(WindowSeams::make<FilePreviewSeam>(*state, nullptr));
    auto* card = qobject_cast<FilePreviewCard*>(made.get());
    ASSERT_TRUE(card);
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
