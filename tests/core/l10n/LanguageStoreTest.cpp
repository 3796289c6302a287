/*
 * Follows the language choice through starts of the program, where building a LanguageStore stands
 * for a start and a second store for the next one. The settings in Defaults carry the state
 * between them: "appLanguage" is the choice in force, "appLanguagePending" the one for the next
 * start, and "AppleLanguages" the list the menus go by. A store settles these keys when it is
 * built and then keeps its language, while later picks only write the pending key and the list and
 * offer a relaunch. Keys must therefore be put in place before the store is created.
 */
#include "l10n/LanguageStore.h"

#include "foundation/Defaults.h"
#include "l10n/L10n.h"

#include "ScriptedLanguages.h"
#include "TempHome.h"

#include <QJsonArray>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using L = AppLanguage;

// Answers "Later" and remembers what it was shown.
class RecordingOffer : public RelaunchOffer {
public:
    // Returning false declines the relaunch, so the test goes on in the same process and can look
    // at what was written.
    bool offerRelaunch(const Texts& texts) override
    {
        shown.push_back(texts);
        return false;
    }
    std::vector<Texts> shown;
};

// The scripted source is a member, so it is installed anew for each test and removed with the
// fixture. German is useful as the system's answer because it differs from English, the fallback
// when nothing matches.
class LanguageStoreTest : public TempHomeTest {
protected:
    // A German system unless a test says otherwise.
    ScriptedLanguagesInstalled system{std::nullopt, {"de-DE"}};
    Defaults& defaults() { return Defaults::shared(); }
    std::optional<QString> str(const char* key) { return defaults().string(QString::fromLatin1(key)); }
    std::optional<QStringList> list(const char* key) { return defaults().stringList(QString::fromLatin1(key)); }
    // Takes any JSON value so that tests can also store the wrong type, such as true for a
    // language or a number inside a list.
    void put(const char* key, const QJsonValue& value) { defaults().setValue(QString::fromLatin1(key), value); }
    bool has(const char* key) { return defaults().contains(QString::fromLatin1(key)); }
};

TEST_F(LanguageStoreTest, FirstStartFollowsTheSystemAndWritesNothing)
{
    LanguageStore store;
    EXPECT_TRUE(store.isSystemDefault());
    EXPECT_EQ(store.language(), L::de);
    EXPECT_FALSE(store.pendingMenuSyncNotice());
    // Following the system is the state with no keys at all, so a first start must not record the
    // detected language as if it had been chosen.
    EXPECT_TRUE(defaults().keys().isEmpty());
}

TEST_F(LanguageStoreTest, StoredChoiceWithoutListRaisesTheNoticeOnce)
{
    put("appLanguage", QStringLiteral("ja"));
    {
        LanguageStore store;
        EXPECT_FALSE(store.isSystemDefault());
        EXPECT_EQ(store.language(), L::ja);
        // The choice was stored but the list was missing, so the menus of this run cannot match it
        // yet. The store writes the list and raises the notice.
        EXPECT_TRUE(store.pendingMenuSyncNotice());
        EXPECT_EQ(list("AppleLanguages"), QStringList{QStringLiteral("ja")});
    }
    LanguageStore next;
    EXPECT_EQ(next.language(), L::ja);
    // The first store left the list as ["ja"], which now agrees with the choice, so there is
    // nothing left to announce.
    EXPECT_FALSE(next.pendingMenuSyncNotice());
}

TEST_F(LanguageStoreTest, PendingChoiceWinsOverTheStoredOne)
{
    put("appLanguage", QStringLiteral("de"));
    put("appLanguagePending", QStringLiteral("ko"));
    put("AppleLanguages", QJsonArray{QStringLiteral("ko")});
    LanguageStore store;
    EXPECT_FALSE(store.isSystemDefault());
    EXPECT_EQ(store.language(), L::ko);
    // Taking over the pending choice moves it: it replaces "de" under the lasting key and its own
    // key is removed, so it is applied once.
    EXPECT_EQ(str("appLanguage"), QStringLiteral("ko"));
    EXPECT_FALSE(has("appLanguagePending"));
    // The list was written before the relaunch, so the menus already match.
    EXPECT_FALSE(store.pendingMenuSyncNotice());
}

TEST_F(LanguageStoreTest, PendingSystemChoice)
{
    put("appLanguage", QStringLiteral("fr"));
    put("appLanguagePending", QStringLiteral("system"));
    LanguageStore store;
    EXPECT_TRUE(store.isSystemDefault());
    EXPECT_EQ(store.language(), L::de);
    EXPECT_EQ(str("appLanguage"), QStringLiteral("system"));
    EXPECT_FALSE(has("appLanguagePending"));
    // No list was stored before and none is wanted when following the system, so nothing changed
    // and the notice stays down.
    EXPECT_FALSE(has("AppleLanguages"));
    EXPECT_FALSE(store.pendingMenuSyncNotice());
}

TEST_F(LanguageStoreTest, UnknownPendingValueFollowsTheSystemForThisRunOnly)
{
    put("appLanguage", QStringLiteral("ja"));
    put("appLanguagePending", QStringLiteral("xx"));
    {
        LanguageStore store;
        EXPECT_TRUE(store.isSystemDefault());
        EXPECT_EQ(store.language(), L::de);
        EXPECT_FALSE(has("appLanguagePending"));
        // The unreadable value is dropped without touching the lasting choice. This run falls back
        // to the system's German, and the next start, with no pending key in the way, finds "ja"
        // again.
        EXPECT_EQ(str("appLanguage"), QStringLiteral("ja"));
    }
    LanguageStore next;
    EXPECT_FALSE(next.isSystemDefault());
    EXPECT_EQ(next.language(), L::ja);
}

TEST_F(LanguageStoreTest, LegacyKeyIsCopiedOnceAndLeftInPlace)
{
    put("plivet.language", QStringLiteral("zhHant"));
    LanguageStore store;
    EXPECT_EQ(store.language(), L::zhHant);
    EXPECT_FALSE(store.isSystemDefault());
    EXPECT_EQ(str("appLanguage"), QStringLiteral("zhHant"));
    EXPECT_EQ(str("plivet.language"), QStringLiteral("zhHant"));
    // The list holds locale codes while the choice holds raw values, so zhHant is written here as
    // zh-Hant.
    EXPECT_EQ(list("AppleLanguages"), QStringList{QStringLiteral("zh-Hant")});
    EXPECT_TRUE(store.pendingMenuSyncNotice());

    // Once "appLanguage" exists the legacy key is not read again.
    put("plivet.language", QStringLiteral("ko"));
    LanguageStore next;
    EXPECT_EQ(next.language(), L::zhHant);
}

TEST_F(LanguageStoreTest, UnrecognisedStoredChoicesFollowTheSystem)
{
    // Raw values are matched exactly, so "EN" and the locale code "zh-Hans" count as no choice,
    // just like "system" and a value that is not a string.
    for (const QJsonValue& stored : {QJsonValue(QStringLiteral("system")), QJsonValue(QStringLiteral("EN")),
                                     QJsonValue(QStringLiteral("zh-Hans")), QJsonValue(true)}) {
        put("appLanguage", stored);
        LanguageStore store;
        EXPECT_TRUE(store.isSystemDefault());
        EXPECT_EQ(store.language(), L::de);
    }
}

TEST_F(LanguageStoreTest, FollowingTheSystemRemovesAListSetElsewhere)
{
    put("AppleLanguages", QJsonArray{QStringLiteral("fr")});
    LanguageStore store;
    EXPECT_TRUE(store.isSystemDefault());
    EXPECT_FALSE(has("AppleLanguages"));
    // Removing a list that was in effect changes what the menus will show, so this raises the
    // notice just as writing one does.
    EXPECT_TRUE(store.pendingMenuSyncNotice());
}

TEST_F(LanguageStoreTest, ListThatIsNotStringsCountsAsNoList)
{
    // An array of numbers does not count as a list that was in effect. The key is still cleared
    // away, but without a notice.
    put("AppleLanguages", QJsonArray{1, 2});
    LanguageStore following;
    EXPECT_FALSE(following.pendingMenuSyncNotice());
    EXPECT_FALSE(has("AppleLanguages"));

    put("appLanguage", QStringLiteral("es"));
    // A bare string is not a list either, even though it names the right language, so the store
    // rewrites it as an array and raises the notice.
    put("AppleLanguages", QStringLiteral("es"));
    LanguageStore chosen;
    EXPECT_TRUE(chosen.pendingMenuSyncNotice());
    EXPECT_EQ(list("AppleLanguages"), QStringList{QStringLiteral("es")});
}

TEST_F(LanguageStoreTest, ChosenLanguageMeetingAnotherList)
{
    put("appLanguage", QStringLiteral("pt"));
    // The list must be exactly the one chosen code. Having it in first place is not enough, so the
    // extra "en" causes a rewrite and a notice.
    put("AppleLanguages", QJsonArray{QStringLiteral("pt"), QStringLiteral("en")});
    LanguageStore store;
    EXPECT_TRUE(store.pendingMenuSyncNotice());
    EXPECT_EQ(list("AppleLanguages"), QStringList{QStringLiteral("pt")});
}

TEST_F(LanguageStoreTest, PickingWhileFollowingTheSystem)
{
    // The test keeps its own shared pointer so that it can read what was shown after handing the
    // offer to the store.
    auto offer = std::make_shared<RecordingOffer>();
    LanguageStore store;
    store.setRelaunchOffer(offer);

    // German is detected: picking it changes nothing.
    store.setLanguage(L::de);
    EXPECT_FALSE(has("appLanguagePending"));
    EXPECT_TRUE(offer->shown.empty());
    // So does the system entry.
    store.useSystemLanguage();
    EXPECT_FALSE(has("appLanguagePending"));
    EXPECT_TRUE(offer->shown.empty());

    // English differs from the running German, so the pick is stored for the next start, the list
    // is written at once and the offer is made once.
    store.setLanguage(L::en);
    EXPECT_EQ(str("appLanguagePending"), QStringLiteral("en"));
    EXPECT_EQ(list("AppleLanguages"), QStringList{QStringLiteral("en")});
    ASSERT_EQ(offer->shown.size(), 1u);
    // The run itself keeps its language.
    EXPECT_EQ(store.language(), L::de);
    EXPECT_TRUE(store.isSystemDefault());

    // Picking the running language again, or the system entry, leaves the pending choice alone.
    store.setLanguage(L::de);
    store.useSystemLanguage();
    EXPECT_EQ(str("appLanguagePending"), QStringLiteral("en"));
    EXPECT_EQ(offer->shown.size(), 1u);

    LanguageStore next;
    EXPECT_EQ(next.language(), L::en);
    EXPECT_FALSE(next.isSystemDefault());
    // The list was already written when the language was picked, so the new run finds both in
    // agreement.
    EXPECT_FALSE(next.pendingMenuSyncNotice());
}

TEST_F(LanguageStoreTest, ChoosingTheSystemWhileALanguageIsChosen)
{
    put("appLanguage", QStringLiteral("ja"));
    put("AppleLanguages", QJsonArray{QStringLiteral("ja")});
    auto offer = std::make_shared<RecordingOffer>();
    LanguageStore store;
    store.setRelaunchOffer(offer);

    // The running language is picked again, which is no change, so no question is asked.
    store.setLanguage(L::ja);
    EXPECT_TRUE(offer->shown.empty());

    store.useSystemLanguage();
    EXPECT_EQ(str("appLanguagePending"), QStringLiteral("system"));
    // The list goes away at the moment of choosing, not at the next start, so the next store finds
    // nothing to remove and raises no notice.
    EXPECT_FALSE(has("AppleLanguages"));
    ASSERT_EQ(offer->shown.size(), 1u);

    LanguageStore next;
    EXPECT_TRUE(next.isSystemDefault());
    EXPECT_EQ(next.language(), L::de);
    EXPECT_FALSE(next.pendingMenuSyncNotice());
}

TEST_F(LanguageStoreTest, RelaunchQuestionIsInTheRunningLanguage)
{
    put("appLanguage", QStringLiteral("en"));
    auto offer = std::make_shared<RecordingOffer>();
    LanguageStore store;
    store.setRelaunchOffer(offer);
    store.setLanguage(L::ja);
    ASSERT_EQ(offer->shown.size(), 1u);
    const RelaunchOffer::Texts& texts = offer->shown.front();
    EXPECT_EQ(texts.title, QStringLiteral("Switching language needs a relaunch"));
    // The body is looked up by key with English given outright, which ties it to the running
    // language without repeating the text here. The user picked Japanese, but the interface they
    // are reading is still English.
    EXPECT_EQ(texts.body, L10n::t(QStringLiteral("lang.relaunchBody"), L::en));
    EXPECT_EQ(texts.relaunchNow, QStringLiteral("Relaunch now"));
    EXPECT_EQ(texts.relaunchLater, QStringLiteral("Later"));
}

TEST_F(LanguageStoreTest, EntryTitlesDetectOnEveryRead)
{
    put("appLanguage", QStringLiteral("en"));
    LanguageStore chosen;
    EXPECT_EQ(chosen.systemEntryTitle(), QStringLiteral("Follow system (Deutsch)"));
    EXPECT_EQ(chosen.currentLanguageTitle(), QStringLiteral("English"));

    put("appLanguage", QStringLiteral("system"));
    // This changes the installed source itself through the shared pointer, so the next detection
    // sees it. It has to come before the store is built, because the store settles its language
    // then.
    system.source->preferred = {QStringLiteral("en-US")};
    LanguageStore following;
    EXPECT_EQ(following.language(), L::en);
    EXPECT_EQ(following.currentLanguageTitle(), QStringLiteral("Follow system (English)"));

    // The system's languages change during the run: the title follows, the language does not.
    system.source->preferred = {QStringLiteral("ko-KR")};
    // The frame of the title stays in English, the language of the run, while the name inside is
    // the native name of what is detected now.
    EXPECT_EQ(following.systemEntryTitle(), QStringLiteral("Follow system (한국어)"));
    EXPECT_EQ(following.language(), L::en);
}

TEST_F(LanguageStoreTest, NoticeFlagAnnouncesOnlyChanges)
{
    // A choice without a list is the shortest way to a store that starts with the notice up.
    put("appLanguage", QStringLiteral("fr"));
    LanguageStore store;
    ASSERT_TRUE(store.pendingMenuSyncNotice());
    int changes = 0;
    QObject::connect(&store, &LanguageStore::pendingMenuSyncNoticeChanged, [&](bool) { ++changes; });
    store.setPendingMenuSyncNotice(false);
    // The value is already false, so this second call must not emit the signal, and the count
    // stays at 1.
    store.setPendingMenuSyncNotice(false);
    EXPECT_FALSE(store.pendingMenuSyncNotice());
    EXPECT_EQ(changes, 1);
}

}  // namespace
