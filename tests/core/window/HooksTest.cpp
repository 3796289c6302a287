// How the window follows the store: imports, the search text, the selection, the workspace and
// its file list; and the binding of a dream engine.
#include "WindowTesting.h"

#include "citations/ReferenceStore.h"
#include "dreams/DreamStore.h"
#include "foundation/FileDamage.h"
#include "l10n/L10n.h"
#include "vault/WorkspaceChooser.h"
#include "window/WindowDreamsAdapter.h"

#include <QCoro/QCoroTask>

#include <QSignalSpy>
#include <QtConcurrent>

namespace {

using namespace std::chrono_literals;

class ChosenFolder : public WorkspaceChooser {
public:
    explicit ChosenFolder(QString folder) : m_folder(std::move(folder)) {}
    std::optional<QString> chooseFolder(const Request&) override { return m_folder; }

private:
    QString m_folder;
};

using HooksTest = WindowTest;

// Stored files read in part or not at all, before the window is on screen and while it is, from
// the main thread and from a worker: each is told once, on a line of the store's notice, and a
// settings file that could not be read brings back the first-run guide with a word on why.
TEST_F(HooksTest, EachDamagedStoredFileIsToldOnceOnTheNotice)
{
    FileDamageReports::shared().take();
    ASSERT_TRUE(Fixtures::writeFile(Defaults::defaultPath(), "{\"plivet.onboardingDone\": tr"));
    Defaults::resetShared();
    ASSERT_TRUE(Fixtures::writeFile(DreamStore::dreamsPath(root()), "[{\"id\": \"dream_1\"}]"));
    EXPECT_TRUE(DreamStore::loadDreams(root()).isEmpty());

    makeState(false);
    state->setTimings({.onboardingDelay = 40ms});
    state->windowShown();
    settle(250);
    EXPECT_TRUE(state->showOnboarding());
    const auto text = [](const char* key, const QStringList& args) {
        return L10n::t(QString::fromLatin1(key), args, AppLanguage::en);
    };
    const QString settings = text("settings.unreadableFile", {QDir::toNativeSeparators(Defaults::defaultPath())});
    const QString dreamsFile = QDir::toNativeSeparators(DreamStore::dreamsPath(root()));
    const QString dreams = text("dream.unreadablePart", {dreamsFile, QStringLiteral("1"), QStringLiteral("1")});
    ASSERT_TRUE(vault->lastNotice());
    EXPECT_EQ(*vault->lastNotice(), settings + u'\n' + dreams);
    EXPECT_TRUE(settings.startsWith(QStringLiteral("The settings file ")));

    ASSERT_TRUE(Fixtures::writeFile(ReferenceStore::filePath(root()), "{\"7\": "));
    QtConcurrent::run([this] { ReferenceStore::shared().reference(VaultFile{}, root()); }).waitForFinished();
    settle();
    const QString references = text("cite.unreadableFile", {QDir::toNativeSeparators(ReferenceStore::filePath(root()))});
    EXPECT_EQ(*vault->lastNotice(), settings + u'\n' + dreams + u'\n' + references);

    // Read again, the same damage says nothing new.
    Defaults::resetShared();
    DreamStore::loadDreams(root());
    settle();
    EXPECT_EQ(vault->lastNotice()->count(u'\n'), 2);
}

TEST_F(HooksTest, EverySearchEditIsParsedOnceInOrderWithItsOwnText)
{
    vault->setFiles({record(1, {QStringLiteral("cat")}), record(2, {QStringLiteral("dog")}),
                     record(3, {QStringLiteral("fox")})});
    makeState();
    QList<QStringList> parsed;
    QObject::connect(state.get(), &ContentViewState::selectedTagNamesChanged,
                     [&](const QStringList& names) { parsed.append(names); });
    state->setSearchDraft(QStringLiteral("cat"));
    state->setSearchDraft(QStringLiteral("dog"));
    state->setSearchDraft(QStringLiteral("fox"));
    EXPECT_TRUE(parsed.isEmpty());  // never inside the change itself
    settle();
    EXPECT_EQ(parsed, (QList<QStringList>{{QStringLiteral("cat")}, {QStringLiteral("dog")}, {QStringLiteral("fox")}}));

    // Clearing the field is a search too.
    state->setSearchDraft(QString());
    settle();
    EXPECT_TRUE(state->selectedTagNames().isEmpty());
    EXPECT_EQ(parsed.size(), 4);
}

TEST_F(HooksTest, EachIngestSelectsTheLastFileItAdded)
{
    makeState();
    QList<std::optional<qint64>> selections;
    QObject::connect(state.get(), &ContentViewState::selectedFileIDChanged,
                     [&](std::optional<qint64> id) { selections.append(id); });
    state->setCompareIDs({42});
    state->setSearchDraft(QStringLiteral("something"));

    QCoro::waitFor(vault->ingest({dropped(QStringLiteral("a.txt"), "alpha notes"), dropped(QStringLiteral("b.txt"), "beta notes"),
                                  dropped(QStringLiteral("c.txt"), "gamma notes")}));
    const QList<qint64> first = vault->lastImportedIDs();
    ASSERT_EQ(first.size(), 3);
    QCoro::waitFor(vault->ingest({dropped(QStringLiteral("d.txt"), "delta notes")}));
    const QList<qint64> second = vault->lastImportedIDs();
    ASSERT_EQ(second.size(), 1);
    settle();

    EXPECT_EQ(selections, (QList<std::optional<qint64>>{first.last(), second.last()}));
    EXPECT_TRUE(state->searchDraft().isEmpty());
    EXPECT_EQ(state->compareIDs(), QSet<qint64>{42});

    // An ingest that adds nothing leaves the list empty: the window keeps its selection.
    vault->setLastImportedIDs({});
    settle();
    EXPECT_EQ(state->selectedFileID(), second.last());
}

TEST_F(HooksTest, TheDreamEngineFollowsTheWorkspaceAndItsFiles)
{
    makeState(false);
    // Not yet on screen: the store's changes ask nothing of the engine.
    vault->setFiles({record(1, {QStringLiteral("cat")})});
    settle();
    EXPECT_TRUE(dreams.calls.isEmpty());
    state->windowShown();
    EXPECT_TRUE(dreams.calls.isEmpty());  // queued behind the showing
    settle();
    EXPECT_EQ(dreams.calls, (QStringList{QStringLiteral("setRoot ") + root(), QStringLiteral("reload"),
                                         QStringLiteral("auto 1")}));

    // The file list changes: asked again, with the list as it is when the hook runs.
    dreams.calls.clear();
    vault->setFiles({record(1, {QStringLiteral("cat")}), record(2, {QStringLiteral("dog")})});
    vault->setFiles({record(3, {QStringLiteral("cat")})});
    settle();
    EXPECT_EQ(dreams.calls, (QStringList{QStringLiteral("auto 1"), QStringLiteral("auto 1")}));

    // Another workspace: its dream files are read before any automatic dream is considered.
    const QString other = home.file(QStringLiteral("Other"));
    ASSERT_TRUE(Fixtures::writeFile(other + QStringLiteral("/vault/2024/05/aaaaaaaa_n.txt"), "a note"));
    vault->setWorkspaceChooser(std::make_shared<ChosenFolder>(other));
    dreams.calls.clear();
    vault->chooseWorkspace();
    const auto askedForAuto = [&] {
        return std::any_of(dreams.calls.cbegin(), dreams.calls.cend(),
                           [](const QString& call) { return call.startsWith(QStringLiteral("auto ")); });
    };
    ASSERT_TRUE(spinUntil([&] { return !vault->isScanning() && askedForAuto(); }));
    ASSERT_GE(dreams.calls.size(), 3);
    EXPECT_EQ(dreams.calls[0], QStringLiteral("setRoot ") + other);
    EXPECT_EQ(dreams.calls[1], QStringLiteral("reload"));
    EXPECT_TRUE(dreams.calls[2].startsWith(QStringLiteral("auto "))) << dreams.calls[2].toStdString();

    // Gone from the screen: nothing follows any more.
    state->windowHidden();
    dreams.calls.clear();
    vault->setFiles({});
    settle();
    EXPECT_TRUE(dreams.calls.isEmpty());
}

// Shaped like the application's dream engine: what the adapter forwards to.
struct EngineRecord {
    QString id;
    QString dreamTitle;
};
enum class EngineTrigger { manual, tagThreshold };
struct ShapedEngine {
    std::optional<EngineRecord> latest() const { return record; }
    void popLatest() { calls.append(QStringLiteral("pop")); }
    void weave(EngineTrigger trigger, const QList<TagStat>& tags, const QList<VaultFile>& files)
    {
        calls.append(QStringLiteral("weave %1 %2 %3").arg(trigger == EngineTrigger::manual).arg(tags.size()).arg(files.size()));
    }
    void maybeAutoWeave(const QList<TagStat>& tags, const QList<VaultFile>& files)
    {
        calls.append(QStringLiteral("auto %1 %2").arg(tags.size()).arg(files.size()));
    }
    void setRoot(const QString& root) { calls.append(QStringLiteral("root ") + root); }
    void reload() { calls.append(QStringLiteral("reload")); }

    std::optional<EngineRecord> record;
    QStringList calls;
};

TEST(WindowDreamsAdapterTest, ForwardsEveryCallToTheEngine)
{
    ShapedEngine engine;
    WindowDreamsAdapter<ShapedEngine, EngineTrigger> dreams(engine);
    EXPECT_EQ(dreams.latest(), std::nullopt);
    engine.record = EngineRecord{QStringLiteral("dream_1"), QStringLiteral("Night ferry")};
    EXPECT_EQ(dreams.latest(), (WindowDreams::Latest{QStringLiteral("dream_1"), QStringLiteral("Night ferry")}));
    const QList<TagStat> tags(2);
    const QList<VaultFile> files(3);
    dreams.weaveManually(tags, files);
    dreams.maybeAutoWeave(tags, files);
    dreams.setRoot(QStringLiteral("/w"));
    dreams.reload();
    dreams.popLatest();
    EXPECT_EQ(engine.calls, (QStringList{QStringLiteral("weave 1 2 3"), QStringLiteral("auto 2 3"), QStringLiteral("root /w"),
                                         QStringLiteral("reload"), QStringLiteral("pop")}));
}

}  // namespace
