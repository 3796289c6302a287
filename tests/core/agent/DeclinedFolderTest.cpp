// A folder of the user's that they declined to have organised holds exactly what it held, whatever
// runs over it meanwhile: the launch, the dream engine's ticks, the chat, the lexicon, rules and
// groups, references, labels, the tag tree, embeddings, imports, the folder buttons, rescans and
// a restart. Once they agree, it becomes a workspace and the same writers write.
#include "ChatTesting.h"

#include "../vault/VaultWorkspace.h"

#include "assistant/PlivetSkills.h"
#include "assistant/VectorIndex.h"
#include "citations/ReferenceStore.h"
#include "dreams/DreamEngine.h"
#include "dreams/DreamStore.h"
#include "export/SummaryExporter.h"
#include "ingest/LabelIndex.h"
#include "tagging/SmartRulesStore.h"
#include "tagging/TagGroupsStore.h"
#include "tagging/WorkspaceStoreFile.h"
#include "vault/FolderOpener.h"

#include <QCoro/QCoroTask>

#include <QFileInfo>

namespace {

class RecordingOpener : public FolderOpener {
public:
    QStringList opened;
    void openFolder(const QString& path) override { opened.append(path); }
};

QList<TagStat> tagsNamed(const QStringList& names)
{
    QList<TagStat> out;
    qint64 id = 1;
    for (const QString& name : names) {
        TagStat t;
        t.name = name;
        t.count = 1;
        t.fileIds = {id++};
        out.append(t);
    }
    return out;
}

class DeclinedFolderTest : public ChatTest {};

TEST_F(DeclinedFolderTest, NothingIsMadeOrChangedInItUntilTheUserAgrees)
{
    VaultWorkspace folder(root());
    folder.write("notes/meeting.md", "# Meeting\n\nBudget review with Ana on Tuesday.\n");
    ASSERT_TRUE(Fixtures::makeJpeg(folder.path("Photos/beach.jpg"), 64, 48));
    // A folder of the user's that happens to bear a workspace folder's name, and rules of the
    // older layout, which binding the rules would move into ".plivet".
    folder.write("research/ideas.md", "# Ideas\n\nA harbour trip.\n");
    SmartRule rule;
    rule.requiredTags = {QStringLiteral("beach")};
    rule.addTags = {QStringLiteral("summer")};
    folder.write("smart_rules.json", WorkspaceStoreFile::encodeList(QList<SmartRule>{rule}));
    const QString drop = home.file("Desktop/receipt.txt");
    ASSERT_TRUE(Fixtures::writeFile(drop, "Receipt: olive oil, bread"));
    const QMap<QString, QByteArray> before = VaultWorkspace::contentsOf(root());

    auto confirmation = std::make_shared<ScriptedConfirmation>();
    auto opener = std::make_shared<RecordingOpener>();
    vault->setWorkspaceConfirmation(confirmation);
    vault->setFolderOpener(opener);
    // The model weaver finds no engine at once: no model is downloaded for the runtime chosen.
    LLMSettings settings = LLMSettingsStore::shared().settings();
    settings.localChatRuntime = QStringLiteral("mlx");
    LLMSettingsStore::shared().setSettings(settings);
    DreamEngine dreams;
    // What the window does when it is shown and whenever the files change.
    const auto dreamTick = [&](VaultManager& store) {
        dreams.setRoot(store.physicalRoot());
        dreams.reload();
        dreams.maybeAutoWeave(store.tagStats(), store.files());
    };

    // The launch: asked and declined; the window comes up and the dreams tick.
    QCoro::waitFor(vault->refresh());
    ASSERT_EQ(confirmation->asked.size(), 1);
    EXPECT_FALSE(vault->recordsLoaded());
    dreamTick(*vault);
    dreams.saveConfig();
    dreams.weave(DreamTrigger::manual, tagsNamed({"Harbour", "Budget", "Tuesday"}), {});
    ASSERT_TRUE(ChatTesting::waitFor([&] { return !dreams.weaving(); }));
    EXPECT_TRUE(dreams.latest());  // woven, and kept in memory only
    dreams.archiveLatest();
    dreams.popLatest();

    // The chat: a turn of a new conversation, and one of the folder's notes taken for a session.
    ChatController& chat = makeChat();
    const QString ideas = folder.path("research/ideas.md");
    chat.archive(ChatTurn::make(ChatRole::user, "Where is the budget?", AppLanguage::en, QDateTime::currentDateTime()));
    chat.loadSession(ideas);
    chat.archive(ChatTurn::make(ChatRole::user, "And the trip?", AppLanguage::en, QDateTime::currentDateTime()));
    chat.beginRename(ideas);
    chat.setRenameText("Renamed");
    chat.confirmRename();
    chat.saveSessionToWorkspace(ideas);
    chat.deleteSession(ideas);

    // The other stores of a workspace, and what the store hands them.
    vault->lexicon().ingest({"Harbour"}, QString());
    vault->lexicon().persist(root());
    SmartRulesStore::shared().bind(root());
    SmartRulesStore::shared().save();
    TagGroupsStore::shared().bind(root());
    TagGroupsStore::shared().save();
    Reference reference;
    reference.title = "Harbour studies";
    ReferenceStore::shared().save(reference, 1, root());
    LabelIndex::rewrite(root(), {}, &vault->lexicon());
    PlivetSkills::persist(PlivetSkills::extractTree(tagsNamed({"Harbour"}), vault->lexicon(), AppLanguage::en), root());
    VectorIndex::save({{"workplace/file_1.md", {"00", 2, {1.0f, 0.0f}}}}, root(), {"workplace/file_1.md"});
    VectorIndex::waitForWrites();
    SummaryExporter::openFolder(root(), *opener);
    vault->openVaultFolder();
    // A file dropped on the window: the import asks again first, and is declined again.
    QCoro::waitFor(vault->ingest({drop}));
    EXPECT_EQ(confirmation->asked.size(), 2);

    // A rescan and a restart ask again; no other writer made the folder look like a workspace.
    QCoro::waitFor(vault->refresh());
    auto restarted = std::make_unique<VaultManager>(root());
    restarted->setWorkspaceConfirmation(confirmation);
    QCoro::waitFor(restarted->refresh());
    dreamTick(*restarted);
    EXPECT_EQ(confirmation->asked.size(), 4);

    EXPECT_TRUE(opener->opened.isEmpty()) << opener->opened.join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.path(".plivet")));
    const QMap<QString, QByteArray> after = VaultWorkspace::contentsOf(root());
    EXPECT_EQ(after.keys(), before.keys());
    EXPECT_TRUE(after == before);

    // Agreed: laid out, and the dream engine's next tick keeps its state there.
    confirmation->answer = true;
    QCoro::waitFor(restarted->refresh());
    EXPECT_EQ(confirmation->asked.size(), 5);
    EXPECT_TRUE(QFileInfo(folder.path(".plivet")).isDir());
    dreamTick(*restarted);
    EXPECT_TRUE(QFileInfo::exists(DreamStore::statePath(root())));
}

}  // namespace
