/*
 * Exercises the tag lexicon from its built-in seed to its file on disk. A term has a canonical id,
 * a display tag, a description and aliases by language; its names are folded into an alias index,
 * through which a tag typed in any case or language finds its term. Ingesting and merging grow the
 * terms and the index together, and where two terms share a folded key, the one merged last owns
 * it. Persisting writes the terms sorted by id, and loading merges them over a fresh seed in that
 * order, so the order of merges decides some lookups. The file tests work in a temporary directory
 * of their own.
 */
#include "tagging/PlivetLexicon.h"

#include "foundation/Shortcuts.h"
#include "foundation/Text.h"

#include "Fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Fills the fields just as given, blanks and empty strings included, so tests can build terms that
// PlivetLexicon::term would not, such as one without Chinese names.
PlivetTerm makeTerm(const QString& id, const QString& display, QMap<QString, QString> aliases, const QString& description)
{
    PlivetTerm t;
    t.canonicalId = id;
    t.displayTag = display;
    t.aliases = std::move(aliases);
    t.description = description;
    return t;
}

// Reduces a lookup to the id of the term found, as that term wrote it. An empty optional means
// that no term answers to the tag.
std::optional<QString> resolvedId(const PlivetLexicon& lexicon, const QString& tag)
{
    const auto term = lexicon.resolve(tag);
    return term ? std::optional(term->canonicalId) : std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The term record

TEST(PlivetTermRecord, SearchKeysAndMerging)
{
    // Keys are trimmed, with the id first. The German alias is blank once trimmed and drops out,
    // while "cup" stays twice: searchKeys does not remove duplicates.
    const PlivetTerm t = makeTerm(u(" tag.x.y "), u(""), {{u("en"), u(" cup ")}, {u("fr"), u("cup")}, {u("de"), u("\n")}}, u("d"));
    // The map's own order: de, en, fr.
    EXPECT_EQ(t.searchKeys(), (QStringList{u("tag.x.y"), u("cup"), u("cup")}));

    const PlivetTerm a = makeTerm(u("tag.a"), u(""), {{u("en"), u("first")}}, u(" "));
    const PlivetTerm b = makeTerm(u("tag.b"), u("Shown"), {{u("en"), u("second")}, {u("ja"), u("二")}, {u("ko"), u("")}}, u("desc"));
    // The term merged into wins wherever it has a value; the other only fills gaps. So "en" stays
    // "first" and "ja" is added, but the empty "ko" of b is not taken over.
    const PlivetTerm m = a.merging(b);
    EXPECT_EQ(m.canonicalId, u("tag.a"));
    EXPECT_EQ(m.displayTag, u("Shown"));   // empty: taken from b
    EXPECT_EQ(m.description, u(" "));      // white space is content
    EXPECT_EQ(m.aliases, (QMap<QString, QString>{{u("en"), u("first")}, {u("ja"), u("二")}}));
}

TEST(PlivetTermRecord, JsonNeedsAllFourKeys)
{
    const PlivetTerm t = makeTerm(u("tag.vessel.cup"), u("杯子"), {{u("en"), u("cup")}}, u("杯子"));
    // The round trip goes through QJsonObject, which keeps its keys sorted; that is why
    // description comes before display_tag in the list below.
    const QJsonObject o = Json::toQt(t.toJson()).toObject();
    EXPECT_EQ(o.keys(), (QStringList{u("canonical_id"), u("description"), u("display_tag"), u("multilingual_aliases")}));
    EXPECT_EQ(PlivetTerm::fromJson(o), t);
    for (const char* key : {"canonical_id", "display_tag", "multilingual_aliases", "description"}) {
        // Each round starts from the full object, so exactly one key is missing at a time.
        QJsonObject missing = o;
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(PlivetTerm::fromJson(missing)) << key;
    }
    QJsonObject wrong = o;
    // One alias that is not a string rejects the whole term; it is not just left out.
    wrong.insert(u("multilingual_aliases"), QJsonObject{{u("en"), 3}});
    EXPECT_FALSE(PlivetTerm::fromJson(wrong));
    wrong = o;
    // A key that is present but null is refused as well, so fromJson checks the type and not only
    // the presence.
    wrong.insert(u("display_tag"), QJsonValue());
    EXPECT_FALSE(PlivetTerm::fromJson(wrong));
    // The changes above were made on copies; the untouched object must still parse, or the
    // refusals would prove nothing.
    EXPECT_TRUE(PlivetTerm::fromJson(o).has_value());
    // Equal terms must also hash alike, otherwise the set would keep both.
    QSet<PlivetTerm> set{t, t};
    EXPECT_EQ(set.size(), 1);
}

// ---------------------------------------------------------------------------------------------
// The seed

TEST(LexiconSeed, ShapeOfTheTables)
{
    const auto& seed = PlivetLexicon::seed();
    // Stops at a wrong size because fixed positions up to 62 are read further down. The domain
    // counts below add up to the same 71, so adding a seed term means changing both.
    ASSERT_EQ(seed.size(), 71);
    QMap<QString, int> domains;
    int sameHant = 0;
    for (const PlivetTerm& t : seed) {
        const QStringList parts = t.canonicalId.split(QLatin1Char('.'));
        // An id has the form tag.domain.name; the domain is read from parts[1] next, so a shorter
        // id must end the test first.
        ASSERT_EQ(parts.size(), 3) << t.canonicalId.toStdString();
        EXPECT_EQ(parts[0], u("tag"));
        ++domains[parts[1]];
        EXPECT_EQ(t.aliases.size(), 10) << t.canonicalId.toStdString();
        EXPECT_EQ(t.aliases.keys(), (QStringList{u("ar"), u("de"), u("en"), u("es"), u("fr"), u("ja"), u("ko"), u("pt"),
                                                 u("zh"), u("zh-Hant")}));
        EXPECT_EQ(t.displayTag, t.aliases.value(u("zh")));
        EXPECT_EQ(t.description, t.aliases.value(u("zh")));
        // Counts the terms whose Traditional name equals the Simplified one, either because the
        // two scripts agree or because the builder copied it. A forgotten Traditional name
        // therefore shows up as a higher count.
        if (t.aliases.value(u("zh-Hant")) == t.aliases.value(u("zh"))) ++sameHant;
    }
    const QMap<QString, int> expected{{u("vessel"), 9}, {u("food"), 2},   {u("person"), 3},   {u("animal"), 4},
                                      {u("nature"), 5}, {u("place"), 12}, {u("object"), 13},  {u("vehicle"), 2},
                                      {u("scene"), 5},  {u("image"), 4},  {u("art"), 2},      {u("fashion"), 2},
                                      {u("tech"), 3},   {u("document"), 4}, {u("commerce"), 1}};
    EXPECT_EQ(domains, expected);
    EXPECT_EQ(sameHant, 32);
    EXPECT_EQ(seed.first().canonicalId, u("tag.vessel.cup"));
    EXPECT_EQ(seed.last().canonicalId, u("tag.object.cord"));

    // Spot checks of cell texts.
    EXPECT_EQ(seed[0].aliases.value(u("de")), u("Tasse"));
    // The French and German names differ only in case, so they share one folded key, but both
    // spellings are kept as aliases.
    EXPECT_EQ(seed[0].aliases.value(u("fr")), u("tasse"));
    EXPECT_EQ(seed[52].aliases.value(u("fr")), u("coucher de soleil"));
    EXPECT_EQ(seed[57].aliases.value(u("ar")), u("طبيعة صامتة"));
    EXPECT_EQ(seed[62].aliases.value(u("ko")), u("전자 제품"));

    const auto& folds = PlivetLexicon::synonymFolds();
    ASSERT_EQ(folds.size(), 33);
    QSet<QString> ids;
    for (const PlivetTerm& t : seed) ids.insert(t.canonicalId);
    for (const auto& [key, target] : folds) {
        // The keys of the table must already be in folded form: a tag is folded before it is
        // looked up, so a key with a capital or an underscore could not match.
        EXPECT_EQ(PlivetLexicon::foldKey(key), key);
        EXPECT_TRUE(ids.contains(target)) << target.toStdString();
    }
    EXPECT_EQ(folds.first(), qMakePair(u("cups"), u("tag.vessel.cup")));
    EXPECT_EQ(folds.last(), qMakePair(u("cable"), u("tag.object.cord")));
}

TEST(LexiconSeed, BuilderFillsTraditionalChineseFromSimplified)
{
    // Without a Traditional name the builder uses the Simplified one, which also becomes the
    // display tag and the description.
    const PlivetTerm t = PlivetLexicon::term(u("tag.x.y"), u("简"), u("en"), u("ja"));
    EXPECT_EQ(t.aliases, (QMap<QString, QString>{{u("zh"), u("简")}, {u("en"), u("en")}, {u("ja"), u("ja")}, {u("zh-Hant"), u("简")}}));
    EXPECT_EQ(t.displayTag, u("简"));
    EXPECT_EQ(t.description, u("简"));
    // std::nullopt skips a language so that a later argument can be given; the skipped one gets no
    // entry at all, not an empty string.
    const PlivetTerm v = PlivetLexicon::term(u("tag.x.y"), u("简"), u("en"), u("ja"), u("簡"), std::nullopt, u("pt"));
    EXPECT_EQ(v.aliases.value(u("zh-Hant")), u("簡"));
    EXPECT_EQ(v.aliases.value(u("pt")), u("pt"));
    EXPECT_FALSE(v.aliases.contains(u("es")));
}

// Every seed term is reached from each of its names. The one folded key two terms share is
// "vaso", the Portuguese alias of both the vase and the pot: the pot comes later and owns it.
TEST(LexiconSeed, EveryTermResolvesFromEachOfItsNames)
{
    const PlivetLexicon lexicon;
    ASSERT_EQ(lexicon.terms().size(), 71);

    // Sets of ids are used so that a term naming the same key twice, as with "tasse" and "Tasse",
    // does not count as sharing it.
    QMap<QString, QSet<QString>> owners;  // folded key → ids of terms naming it
    for (const PlivetTerm& t : PlivetLexicon::seed()) {
        for (const QString& key : t.searchKeys()) owners[PlivetLexicon::foldKey(key)].insert(t.canonicalId);
    }
    QStringList shared;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1) shared << it.key();
    EXPECT_EQ(shared, QStringList{u("vaso")});

    for (const PlivetTerm& t : PlivetLexicon::seed()) {
        // The names to try are the id, the aliases and the synonyms that point to this term.
        QStringList names = t.searchKeys();
        for (const auto& [key, target] : PlivetLexicon::synonymFolds())
            if (target == t.canonicalId) names << key;
        for (const QString& name : names) {
            // For the vase, "vaso" is expected to lead to the pot, since the seed is merged in
            // table order and the pot comes later.
            const QString expected = name == u("vaso") ? u("tag.vessel.pot") : t.canonicalId;
            EXPECT_EQ(resolvedId(lexicon, name), expected) << name.toStdString() << " of " << t.canonicalId.toStdString();
            // Case and blanks around do not matter.
            const QString capitalised = Text::uppercased(name.left(1)) + name.mid(1);
            EXPECT_EQ(resolvedId(lexicon, u("  ") + capitalised + u("\n")), expected) << name.toStdString();
        }
    }
    EXPECT_EQ(resolvedId(lexicon, u("vaso")), u("tag.vessel.pot"));
    // Losing "vaso" costs the vase only that one key; its other names still reach it.
    EXPECT_EQ(resolvedId(lexicon, u("jarrón")), u("tag.vessel.vase"));
}

TEST(LexiconSeed, FoldsAndAliasesNeverDisagree)
{
    // A later insert replaces an earlier one, so a shared key ends up with the later term, as it
    // does in the lexicon itself.
    QMap<QString, QString> aliasOwner;
    for (const PlivetTerm& t : PlivetLexicon::seed())
        for (const QString& key : t.searchKeys()) aliasOwner.insert(PlivetLexicon::foldKey(key), t.canonicalId);
    QStringList alsoAliases;
    for (const auto& [key, target] : PlivetLexicon::synonymFolds()) {
        // A key found in both tables must name the same term in each; then it does not matter
        // which table a lookup asks first. Of the 33 synonyms nine are also aliases, and the other
        // 24 are reached through the synonym table alone.
        if (aliasOwner.contains(key)) {
            alsoAliases << key;
            EXPECT_EQ(aliasOwner.value(key), target) << key.toStdString();
        }
    }
    // Both lists are sorted the same way, so the order of the synonym table does not matter here.
    std::sort(alsoAliases.begin(), alsoAliases.end());
    QStringList expected{u("photo"), u("照片"), u("صورة"), u("文件"), u("ملف"), u("webpage"), u("网页"), u("صفحة ويب"), u("interior")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(alsoAliases, expected);
}

// ---------------------------------------------------------------------------------------------
// Lookups

TEST(Lexicon, Resolve)
{
    const PlivetLexicon lexicon;
    struct Case {
        const char* tag;
        const char* id;  // nullptr: nothing
    };
    // Folding trims, ignores case and turns hyphens and underscores into blanks, so "Still-Life"
    // and "STILL_life" both become "still life". It does not join repeated blanks, which is why
    // the form with two blanks finds nothing. Ids are folded in the same way and can be looked up
    // like names.
    const Case cases[] = {
        {"  CUPS ", "tag.vessel.cup"},
        {"Katze", "tag.animal.cat"},
        {"Still-Life", "tag.image.still_life"},
        {"STILL_life", "tag.image.still_life"},
        {"tag.animal.cat", "tag.animal.cat"},
        {"tag.image.still_life", "tag.image.still_life"},
        {"vaso", "tag.vessel.pot"},
        {"html", "tag.document.webpage"},
        {"htm", "tag.document.webpage"},
        {"cable", "tag.object.cord"},
        {"light", "tag.object.lamp"},
        {"man", "tag.person.person"},
        {"woman", "tag.person.person"},
        {"child", "tag.person.person"},
        {"adult", "tag.person.person"},
        {"human", "tag.person.person"},
        {"people", "tag.person.person"},
        {"Interior", "tag.place.indoor"},
        {"", nullptr},
        {"   \n", nullptr},
        {"_cup", nullptr},  // the underscore folds to a leading blank
        {"still  life", nullptr},
        {"unknown thing", nullptr},
    };
    for (const Case& c : cases) {
        const auto got = resolvedId(lexicon, u(c.tag));
        if (c.id)
            EXPECT_EQ(got, u(c.id)) << c.tag;
        else
            EXPECT_FALSE(got) << c.tag;
    }
}

TEST(Lexicon, Aliases)
{
    const PlivetLexicon lexicon;
    // An unknown tag comes back alone and as written: the blank at its end is kept.
    EXPECT_EQ(lexicon.aliases(u("Quarterly Budget ")), QStringList{u("Quarterly Budget ")});
    const QStringList cup = lexicon.aliases(u("cup"));
    // Eleven strings: the id, nine different names from ten languages, as both Chinese scripts
    // write 杯子, and the synonym "cups". "tasse" and "Tasse" both stay, because duplicates are
    // judged by exact spelling.
    const QSet<QString> expected{u("tag.vessel.cup"), u("杯子"), u("cup"), u("コップ"), u("taza"), u("copo"),
                                 u("tasse"), u("Tasse"), u("컵"), u("كوب"), u("cups")};
    EXPECT_EQ(QSet<QString>(cup.cbegin(), cup.cend()), expected);
    EXPECT_EQ(cup.size(), expected.size());  // each distinct string once
    EXPECT_TRUE(lexicon.aliases(u("lamp")).contains(u("light")));
    EXPECT_TRUE(lexicon.aliases(u("cord")).contains(u("cable")));
    EXPECT_TRUE(lexicon.aliases(u("Mensch")) == QStringList{u("Mensch")});
}

// ---------------------------------------------------------------------------------------------
// Growing the lexicon

TEST(Lexicon, IngestFindsKnownTerms)
{
    PlivetLexicon lexicon;
    // Three spellings lead to one term, which is returned once. The excerpt leaves the stored term
    // alone; it is used only when a new term is made.
    const auto terms = lexicon.ingest({u("cup"), u("Cup"), u("cups")}, u("A cup of tea."));
    ASSERT_EQ(terms.size(), 1);
    EXPECT_EQ(terms[0].canonicalId, u("tag.vessel.cup"));
    EXPECT_EQ(terms[0].displayTag, u("杯子"));
    EXPECT_EQ(lexicon.terms().size(), 71);

    // A copy, not a reference, so it still shows the index from before the call below.
    const auto index = lexicon.aliasIndex();
    // None of these tags makes a term: two are blank, and the date, DSC_0001 and the plain word
    // "spreadsheet" are passed over. Terms and index both stay as they were.
    EXPECT_TRUE(lexicon.ingest({u(""), u("  \n"), u("2024-03"), u("DSC_0001"), u("spreadsheet")}, u("x")).isEmpty());
    EXPECT_EQ(lexicon.terms().size(), 71);
    EXPECT_EQ(lexicon.aliasIndex(), index);
}

TEST(Lexicon, IngestMakesTopicTerms)
{
    PlivetLexicon lexicon;
    // The second spelling finds the term that the first has just made in the same call, so three
    // tags give two terms, in the order of their first appearance.
    const auto made = lexicon.ingest({u("  Quarterly Budget "), u("quarterly budget"), u("cat")}, QString());
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0].canonicalId, u("tag.topic.quarterly_budget"));
    EXPECT_EQ(made[0].displayTag, u("Quarterly Budget"));
    EXPECT_EQ(made[0].description, u("Quarterly Budget"));  // no excerpt: the tag itself
    EXPECT_EQ(made[1].canonicalId, u("tag.animal.cat"));
    EXPECT_EQ(lexicon.terms().size(), 72);
    // The new term is indexed at once and under the folded key, so capitals and a hyphen still
    // reach it.
    EXPECT_EQ(resolvedId(lexicon, u("QUARTERLY-BUDGET")), u("tag.topic.quarterly_budget"));

    const QString excerpt = QString(200, QLatin1Char('e'));
    const auto ramen = lexicon.ingest({u("ラーメン")}, u("\n ") + excerpt);
    ASSERT_EQ(ramen.size(), 1);
    EXPECT_EQ(ramen[0].canonicalId, u("tag.topic.ramen"));
    // The excerpt is trimmed before it is cut to 80 characters. Cutting first would spend two of
    // the 80 on the line break and the blank, leaving 78 letters.
    EXPECT_EQ(ramen[0].description, excerpt.left(80));
    // The tag is stored under the one language detected for it; no names are made up for the
    // others.
    EXPECT_EQ(ramen[0].aliases, (QMap<QString, QString>{{u("ja"), u("ラーメン")}}));

    // Both Chinese scripts give the code "zh".
    const auto tea = lexicon.ingest({u("奶茶")}, u("x"));
    ASSERT_EQ(tea.size(), 1);
    EXPECT_EQ(tea[0].aliases, (QMap<QString, QString>{{u("zh"), u("奶茶")}}));
    EXPECT_EQ(tea[0].canonicalId, u("tag.topic.nai_cha"));
}

TEST(Lexicon, Merge)
{
    PlivetLexicon lexicon;
    const PlivetTerm blank = makeTerm(u("  \n"), u("x"), {{u("en"), u("x")}}, u("x"));
    // A term whose id is blank is handed back unchanged and not stored, and its alias "x" does not
    // enter the index either.
    EXPECT_EQ(lexicon.merge(blank), blank);
    EXPECT_EQ(lexicon.terms().size(), 71);
    EXPECT_FALSE(lexicon.resolve(u("x")));

    // The first merge leaves the display tag and the description empty, so the second can fill
    // both. The English alias is already taken, so "boiler" is dropped and only the German one is
    // added.
    lexicon.merge(makeTerm(u("tag.topic.kettle"), u(""), {{u("en"), u("kettle")}}, u("")));
    const PlivetTerm stored =
        lexicon.merge(makeTerm(u(" tag.topic.kettle "), u("Kessel"), {{u("en"), u("boiler")}, {u("de"), u("Kessel")}}, u("d")));
    EXPECT_EQ(stored.canonicalId, u("tag.topic.kettle"));  // the first id is kept as written
    EXPECT_EQ(stored.displayTag, u("Kessel"));
    EXPECT_EQ(stored.description, u("d"));
    EXPECT_EQ(stored.aliases, (QMap<QString, QString>{{u("en"), u("kettle")}, {u("de"), u("Kessel")}}));
    EXPECT_EQ(lexicon.terms().value(u("tag.topic.kettle")), stored);
    EXPECT_EQ(resolvedId(lexicon, u("kessel")), u("tag.topic.kettle"));
    EXPECT_EQ(resolvedId(lexicon, u("kettle")), u("tag.topic.kettle"));
    // Stored under the trimmed id, which the alias index also reaches.
    EXPECT_TRUE(lexicon.terms().contains(u("tag.topic.kettle")));
    // This term has no aliases, so the lookup below can succeed only through its id. It matches
    // without the blanks, although the id returned still has them.
    const PlivetTerm spaced = lexicon.merge(makeTerm(u(" tag.topic.spaced "), u("S"), {}, u("d")));
    EXPECT_EQ(spaced.canonicalId, u(" tag.topic.spaced "));
    EXPECT_EQ(resolvedId(lexicon, u("tag.topic.spaced")), u(" tag.topic.spaced "));
}

// The keys of a term folded once per form of it enter the alias index as folding them at every
// merge does: a term that changes, one whose key another term took since, one id written apart.
TEST(Lexicon, KeysFoldedOnceEnterTheSameIndex)
{
    // Each entry changes what the index must hold. The boiler at position 2 takes the key
    // "kettle"; the next entry adds nothing new to the kettle term but has to win the key back,
    // since it is merged last. Position 4 writes the same id with blanks around it.
    const QList<PlivetTerm> merges{
        makeTerm(u("tag.topic.kettle"), u(""), {{u("en"), u("kettle")}}, u("")),
        makeTerm(u("tag.topic.kettle"), u("Kessel"), {{u("de"), u("Kessel")}}, u("d")),
        makeTerm(u("tag.topic.boiler"), u("Boiler"), {{u("en"), u("kettle")}, {u("fr"), u("Chaudière")}}, u("b")),
        makeTerm(u("tag.topic.kettle"), u(""), {{u("en"), u("kettle")}}, u("")),
        makeTerm(u(" tag.topic.kettle "), u("Tea_Kettle"), {{u("ja"), u("やかん")}}, u("")),
        makeTerm(u("tag.topic.boiler"), u("Boiler"), {{u("en"), u("kettle")}}, u("b")),
        makeTerm(u("tag.topic.kettle"), u(""), {{u("en"), u("kettle")}}, u("")),
    };
    // Both lexicons get the same merges and tags. One runs with all shortcuts on, the other
    // without keysOnce, and they must not differ after any step.
    PlivetLexicon folded;
    PlivetLexicon afresh;
    for (qsizetype i = 0; i < merges.size(); ++i) {
        folded.merge(merges[i]);
        folded.ingest({u("Harbour"), u("kettle"), u("Tea-Kettle")}, u("An excerpt."));
        Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::keysOnce);
        afresh.merge(merges[i]);
        afresh.ingest({u("Harbour"), u("kettle"), u("Tea-Kettle")}, u("An excerpt."));
        // The setting must be back on before the next round, or the first lexicon would run
        // without the shortcut too and the comparison would say nothing. It also leaves it on for
        // the tests that follow.
        Shortcuts::setEnabled(Shortcuts::all);
        // Comparing after each merge, not just at the end, names the step at which the two part,
        // even if a later merge would hide it.
        EXPECT_EQ(folded.aliasIndex(), afresh.aliasIndex()) << i;
        EXPECT_EQ(folded.terms(), afresh.terms()) << i;
    }
}

TEST(Lexicon, RevisionNamesTheContent)
{
    PlivetLexicon a;
    PlivetLexicon b;
    EXPECT_NE(a.revision(), b.revision());  // equal now, but each may change on its own
    // A copy has the same content and so keeps the revision. It stays valid for the copy after the
    // original changes and takes a new one.
    const PlivetLexicon copy = a;
    EXPECT_EQ(copy.revision(), a.revision());

    const quint64 before = a.revision();
    a.merge(makeTerm(u("tag.topic.kettle"), u("Kessel"), {{u("en"), u("kettle")}}, u("d")));
    EXPECT_NE(a.revision(), before);
    EXPECT_EQ(copy.revision(), before);
    // A blank id changes nothing, and neither does a read.
    const quint64 merged = a.revision();
    a.merge(makeTerm(u(" "), u("x"), {}, u("x")));
    a.aliases(u("kettle"));
    EXPECT_EQ(a.revision(), merged);

    PlivetLexicon moved = std::move(a);
    // The revision moves along with the content. The object moved from must not keep it, as its
    // content is no longer the one that number stands for.
    EXPECT_EQ(moved.revision(), merged);
    EXPECT_NE(a.revision(), merged);  // NOLINT(bugprone-use-after-move): the moved-from one is empty
    // No lexicon may have revision 0, so a caller can use 0 for "nothing seen yet".
    EXPECT_NE(moved.revision(), 0u);
}

TEST(Lexicon, LatinSlug)
{
    struct Case {
        const char* text;
        const char* slug;
    };
    // A slug has at most 32 characters: the alphabet and its first six letters fill it exactly. In
    // the next row 31 letters and the underscore reach the limit, so the cut leaves the underscore
    // at the end. Runs of other characters become one underscore, and a text with nothing left
    // gives "item".
    const Case cases[] = {
        {"Hello, World!", "hello_world"},
        {"!!!", "item"},
        {"", "item"},
        {"  __  ", "item"},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmn", "abcdefghijklmnopqrstuvwxyzabcdef"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_"},  // cut after trimming
        {"Crème brûlée", "creme_brulee"},
        {"咖啡", "ka_fei"},
        {"ラーメン", "ramen"},
        {"Москва", "moskva"},
        {"Straße 12", "straße_12"},  // ß is a letter of its own, not a diacritic
        {"Q1 / Q2 -- 2024", "q1_q2_2024"},
    };
    for (const Case& c : cases) EXPECT_EQ(PlivetLexicon::latinSlug(u(c.text)), u(c.slug)) << c.text;
    // The exact Latin spelling of the Korean word is not fixed here, only that there is one and
    // that it is not the fallback.
    EXPECT_FALSE(PlivetLexicon::latinSlug(u("고양이")).isEmpty());
    EXPECT_NE(PlivetLexicon::latinSlug(u("고양이")), u("item"));
}

// ---------------------------------------------------------------------------------------------
// Model replies

TEST(Lexicon, DecodeList)
{
    // The two terms are put together into the replies below: bare, fenced, wrapped in an object or
    // surrounded by prose.
    const QString cup = u(R"({"canonical_id":"tag.vessel.cup","display_tag":"杯子","multilingual_aliases":{"en":"cup"},"description":"a cup"})");
    const QString cat = u(R"({"canonical_id":"tag.animal.cat","display_tag":"猫","multilingual_aliases":{},"description":"cat"})");
    const QString array = u("[") + cup + u(",") + cat + u("]");
    struct Case {
        QString reply;
        QStringList ids;
    };
    // The decoder accepts a list, an object with "tags" or a single term, and looks for them
    // inside a code fence or between sentences. A reply it can't read gives an empty list, the
    // same as "[]", so callers can't tell the two apart.
    const QList<Case> cases{
        {array, {u("tag.vessel.cup"), u("tag.animal.cat")}},
        {u("  \n```json\n") + array + u("\n```\n"), {u("tag.vessel.cup"), u("tag.animal.cat")}},
        {u("```\r\n") + array + u("\r\n```"), {u("tag.vessel.cup"), u("tag.animal.cat")}},
        {u("```") + array + u("```"), {u("tag.vessel.cup"), u("tag.animal.cat")}},  // fence without a line break
        {u(R"({"tags":)") + array + u("}"), {u("tag.vessel.cup"), u("tag.animal.cat")}},
        {cup, {u("tag.vessel.cup")}},
        {u("Here are the tags you asked for:\n") + array + u("\nHope this helps!"), {u("tag.vessel.cup"), u("tag.animal.cat")}},
        {u("Sure! ") + cup + u(" Anything else?"), {u("tag.vessel.cup")}},
        {u("Result: {\"tags\": [") + cat + u("]} done"), {u("tag.animal.cat")}},
        // the only "]" comes before the first "["
        {u("oops ] then [ nothing follows"), {}},
        {u("] {"), {}},
        // a term without "description" fails the whole list
        {u(R"([{"canonical_id":"tag.a.b","display_tag":"b","multilingual_aliases":{}}])"), {}},
        {u("[]"), {}},
        {u("{}"), {}},
        {u("not json at all"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const PlivetTerm& t : PlivetLexicon::decodeList(c.reply)) ids << t.canonicalId;
        EXPECT_EQ(ids, c.ids) << c.reply.toStdString();
    }
    // The table compares ids only; this checks that the other fields arrive as well.
    const auto decoded = PlivetLexicon::decodeList(array);
    ASSERT_EQ(decoded.size(), 2);
    EXPECT_EQ(decoded[0].aliases, (QMap<QString, QString>{{u("en"), u("cup")}}));
    EXPECT_EQ(decoded[0].description, u("a cup"));
}

// ---------------------------------------------------------------------------------------------
// The lexicon file

class LexiconFile : public ::testing::Test {
protected:
    // The workspace lies one level below the temporary directory and is not created here, so
    // persist has to make it. This also leaves room beside it for a directory outside the
    // workspace.
    QString root() const { return dir.path() + u("/Workspace"); }
    QString file() const { return PlivetLexicon::filePath(root()); }
    QByteArray read() const { return Fixtures::readFile(file()); }
    // Each test gets its own fixture object and so an empty directory, which is removed when the
    // fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(LexiconFile, PersistWritesSortedPrettyJson)
{
    PlivetLexicon lexicon;
    // The excerpt holds a slash on purpose: the file writes it as "\/", which the expected text
    // below checks.
    lexicon.ingest({u("ラーメン")}, u("Menu 1/2"));
    ASSERT_FALSE(QFileInfo::exists(root()));
    lexicon.persist(root());
    ASSERT_TRUE(QFileInfo::exists(file()));
    EXPECT_EQ(file(), root() + u("/.plivet/lexicon.json"));
    const QByteArray bytes = read();

    // The text runs on into the second term, so it fixes the order of the terms as well as the
    // layout and the sorted keys within one.
    const QByteArray head = u(R"({
  "terms" : [
    {
      "canonical_id" : "tag.animal.animal",
      "description" : "动物",
      "display_tag" : "动物",
      "multilingual_aliases" : {
        "ar" : "حيوان",
        "de" : "Tier",
        "en" : "animal",
        "es" : "animal",
        "fr" : "animal",
        "ja" : "動物",
        "ko" : "동물",
        "pt" : "animal",
        "zh" : "动物",
        "zh-Hant" : "動物"
      }
    },
    {
      "canonical_id" : "tag.animal.bird",
)").toUtf8();
    // The new term stands among the seed terms, right before the first vehicle, and not at the end
    // where it was added.
    const QByteArray topic = u(R"(    {
      "canonical_id" : "tag.topic.ramen",
      "description" : "Menu 1\/2",
      "display_tag" : "ラーメン",
      "multilingual_aliases" : {
        "ja" : "ラーメン"
      }
    },
    {
      "canonical_id" : "tag.vehicle.car",
)").toUtf8();
    // The last term, then the version behind the list, and no line break after the closing brace.
    const QByteArray tail = u(R"(    {
      "canonical_id" : "tag.vessel.vase",
      "description" : "花瓶",
      "display_tag" : "花瓶",
      "multilingual_aliases" : {
        "ar" : "مزهرية",
        "de" : "Vase",
        "en" : "vase",
        "es" : "jarrón",
        "fr" : "vase",
        "ja" : "花瓶",
        "ko" : "화병",
        "pt" : "vaso",
        "zh" : "花瓶",
        "zh-Hant" : "花瓶"
      }
    }
  ],
  "version" : 1
})").toUtf8();
    EXPECT_TRUE(bytes.startsWith(head)) << bytes.left(600).toStdString();
    EXPECT_TRUE(bytes.contains(topic));
    EXPECT_TRUE(bytes.endsWith(tail)) << bytes.right(600).toStdString();

    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(o.value(u("version")).toInt(), 1);
    QStringList ids;
    for (const QJsonValue& v : o.value(u("terms")).toArray()) ids << v.toObject().value(u("canonical_id")).toString();
    EXPECT_EQ(ids.size(), 72);
    QStringList sorted = ids;
    // The order is by code points. The < of QString compares UTF-16 units and would place
    // characters beyond U+FFFF before those from U+E000 on.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return Text::compareCodePoints(a, b) < 0; });
    EXPECT_EQ(ids, sorted);
}

TEST_F(LexiconFile, LoadMergesOverTheSeed)
{
    PlivetLexicon writer;
    writer.ingest({u("Quarterly Budget")}, u("Numbers for Q3."));
    // The cup already has a display tag and an English name, so "Becher" and "mug" are ignored;
    // only the Italian alias is new and must survive the trip through the file.
    writer.merge(makeTerm(u("tag.vessel.cup"), u("Becher"), {{u("en"), u("mug")}, {u("it"), u("tazza")}}, u("other")));
    writer.persist(root());

    PlivetLexicon reader;
    reader.load(root());
    EXPECT_EQ(reader.terms().size(), 72);
    EXPECT_EQ(reader.terms(), writer.terms());
    const PlivetTerm cup = reader.terms().value(u("tag.vessel.cup"));
    EXPECT_EQ(cup.displayTag, u("杯子"));
    EXPECT_EQ(cup.aliases.value(u("en")), u("cup"));
    EXPECT_EQ(cup.aliases.value(u("it")), u("tazza"));
    EXPECT_EQ(resolvedId(reader, u("tazza")), u("tag.vessel.cup"));

    // Loading again starts from the seed: what was merged but not persisted is gone.
    reader.ingest({u("Unsaved Topic")}, QString());
    reader.load(root());
    EXPECT_EQ(reader.terms().size(), 72);
    EXPECT_FALSE(reader.resolve(u("Unsaved Topic")));
}

// Where two terms share a key, the one merged last owns it; in a load that is the one later in
// the file. A persisted lexicon answers as its file does, so a restart changes nothing.
TEST_F(LexiconFile, APersistedLexiconIsTheOneItsFileLoads)
{
    PlivetLexicon lexicon;
    // Persists, then checks that a new lexicon loaded from the file has the same terms and the
    // same index. Persisting once more must write the same bytes.
    const auto readBack = [&](const char* label) {
        lexicon.persist(root());
        const QByteArray bytes = read();
        PlivetLexicon reader;
        reader.load(root());
        EXPECT_EQ(reader.terms(), lexicon.terms()) << label;
        EXPECT_EQ(reader.aliasIndex(), lexicon.aliasIndex()) << label;
        // Taken after the first persist, because that one may change who owns a shared key. The
        // second finds everything in file order already and must leave the revision alone.
        const quint64 settled = lexicon.revision();
        lexicon.persist(root());
        EXPECT_EQ(read(), bytes) << label;
        EXPECT_EQ(lexicon.revision(), settled) << label;
    };
    EXPECT_EQ(resolvedId(lexicon, u("vaso")), u("tag.vessel.pot"));  // the seed's order
    // Persisting sorts by id, so the pot now comes before the vase. The vase is merged last and
    // takes over "vaso", in the lexicon in memory as well as in the file.
    readBack("the seed");
    EXPECT_EQ(resolvedId(lexicon, u("vaso")), u("tag.vessel.vase"));  // the file's

    lexicon.merge(makeTerm(u("tag.topic.zeta"), u("Zeta"), {{u("en"), u("pier")}}, u("z")));
    // Merged last, so alpha owns "pier" for now. In the file zeta comes after it and gets the key.
    lexicon.merge(makeTerm(u("tag.topic.alpha"), u("Alpha"), {{u("en"), u("pier")}}, u("a")));
    EXPECT_EQ(resolvedId(lexicon, u("pier")), u("tag.topic.alpha"));
    readBack("two new terms sharing a key");
    EXPECT_EQ(resolvedId(lexicon, u("pier")), u("tag.topic.zeta"));

    // The file is in the order of the ids as written: a leading blank comes first.
    lexicon.merge(makeTerm(u("tag.topic.a"), u("A"), {{u("en"), u("quay")}}, u("a")));
    // Ordered by its trimmed id, this term would come after tag.topic.a and own "quay". As
    // written, it goes to the front of the file and loses the key to tag.topic.a.
    lexicon.merge(makeTerm(u(" tag.topic.b"), u("B"), {{u("en"), u("quay")}}, u("b")));
    readBack("an id written with a blank");
    EXPECT_EQ(resolvedId(lexicon, u("quay")), u("tag.topic.a"));
}

TEST_F(LexiconFile, MissingOrFlawedFilesLeaveTheSeed)
{
    const QString term = u(R"({"canonical_id":"tag.topic.x","display_tag":"x","multilingual_aliases":{},"description":"x"})");
    // Besides empty and broken JSON, these are files that parse but lack something. In two of them
    // the term itself is sound and must still not be loaded, since the version is missing or is a
    // string.
    const QList<QByteArray> files{
        QByteArray(),
        "{ not json",
        (u(R"({"terms":[)") + term + u("]}")).toUtf8(),                          // no version
        (u(R"({"version":"1","terms":[)") + term + u("]}")).toUtf8(),            // version of the wrong type
        R"({"version":1,"terms":[{"canonical_id":"tag.topic.x","display_tag":"x","multilingual_aliases":{}}]})",
        R"({"version":1})",
    };
    PlivetLexicon lexicon;
    lexicon.load(root());  // no file at all
    EXPECT_EQ(lexicon.terms().size(), 71);
    for (const QByteArray& bytes : files) {
        ASSERT_TRUE(Fixtures::writeFile(file(), bytes));
        // Adds a term first, so that the count of 71 shows that a failed load goes back to the
        // seed and does not simply leave the lexicon as it was.
        lexicon.ingest({u("Something New")}, QString());
        lexicon.load(root());
        EXPECT_EQ(lexicon.terms().size(), 71) << bytes.toStdString();
        EXPECT_FALSE(lexicon.resolve(u("x"))) << bytes.toStdString();
    }
    // Any version number is accepted.
    ASSERT_TRUE(Fixtures::writeFile(file(), (u(R"({"version":7,"terms":[)") + term + u("]}")).toUtf8()));
    lexicon.load(root());
    EXPECT_EQ(lexicon.terms().size(), 72);
}

TEST_F(LexiconFile, UnreadableFileIsMovedAsideBeforeSaving)
{
    const QByteArray broken = "{\"version\": 1, \"terms\": [ truncated";
    ASSERT_TRUE(Fixtures::writeFile(file(), broken));
    PlivetLexicon lexicon;
    // A load that fails is not an error for the caller: the lexicon holds the seed, and the file
    // stays in place until the next persist.
    lexicon.load(root());
    lexicon.persist(root());

    const QStringList asides = QDir(root() + u("/.plivet")).entryList({u("lexicon.json.*.bak")}, QDir::Files);
    ASSERT_EQ(asides.size(), 1);
    // The old bytes must be kept unchanged, so that what they held can still be recovered by hand.
    EXPECT_EQ(Fixtures::readFile(root() + u("/.plivet/") + asides[0]), broken);
    PlivetLexicon reader;
    reader.load(root());
    EXPECT_EQ(reader.terms().size(), 71);

    // A readable file is simply replaced.
    lexicon.persist(root());
    // The count is still one: the file replaced this time was readable, so no second copy was set
    // aside.
    EXPECT_EQ(QDir(root() + u("/.plivet")).entryList({u("lexicon.json.*.bak")}, QDir::Files).size(), 1);
}

TEST_F(LexiconFile, DoesNotWriteThroughALinkOutOfTheWorkspace)
{
    const QString outside = dir.path() + u("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(outside));
    // The workspace must exist before the link can be placed in it.
    ASSERT_TRUE(QDir().mkpath(root()));
    // The .plivet directory is now a link to a directory beside the workspace. Persisting must not
    // follow it, so no lexicon file may turn up there.
    ASSERT_TRUE(QFile::link(outside, root() + u("/.plivet")));
    PlivetLexicon lexicon;
    lexicon.persist(root());
    EXPECT_FALSE(QFileInfo::exists(outside + u("/lexicon.json")));
}

}  // namespace
