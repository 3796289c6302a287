/*
 * Tests the weaver that builds dreams from template sentences, without a model. Tags pass a test
 * of worthiness, and three are picked either at random or by how far apart their embedding vectors
 * lie. The chosen names are padded to three, put into the sentences of a genre, tone, rule and
 * ending, and cut to length in the record. Random steps take a seeded generator, so the loops over
 * seeds give the same picks on each run. Only the vector picker talks to the fake server; its
 * nullopt means that no pick could be made that way.
 */
#include "dreams/ChaosTables.h"
#include "dreams/DreamWeaver.h"
#include "foundation/IcuRegex.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"

#include "DreamTesting.h"

#include <QSet>

#include <cmath>

namespace {

using Response = FakeModelServer::Response;

QStringList names(const QList<DreamSourceTag>& tags)
{
    QStringList list;
    for (const DreamSourceTag& t : tags) list.append(t.name);
    return list;
}

// Expected sentences come from the same keys as the story, so these checks follow a change of
// wording. The literal English strings further down do not.
QString en(const QString& key, const QStringList& args = {}) { return L10n::t(key, args, AppLanguage::en); }

// Turns the ids stored in a record back into table rows. An unknown id gives an empty ChaosAxis
// instead of an error, so a caller that depends on the lookup has to check for it.
ChaosMatrix matrixOf(const QString& genre, const QString& tone, const QString& rule, const QString& ending)
{
    auto row = [](const QList<ChaosAxis>& table, const QString& id) {
        for (const ChaosAxis& a : table)
            if (a.id == id) return a;
        return ChaosAxis{};
    };
    return {row(ChaosTables::genres(), genre), row(ChaosTables::tones(), tone), row(ChaosTables::rules(), rule),
            row(ChaosTables::endings(), ending)};
}

TEST(DreamWeaver, WhichNamesMayBeIngredients)
{
    // Outer spaces do not count. The pairs at the limits show the lengths: 8 ideographs pass and 9
    // fail, 21 Latin letters pass and 22 fail. 照片 and JPG have the same shape as 小猫 and NYC and
    // are still refused, so shape alone does not decide.
    const struct {
        const char* name;
        bool worthy;
    } cases[] = {
        {"照片", false},        {"JPG", false},        {" png ", false},      {"Paris", true},
        {"NYC", true},          {"Kubernetes", true},  {"  Tokyo\n", true},   {"paris", false},
        {"GPT-4", false},       {"HTML5", false},      {"iPhone", false},     {"X", false},
        {"猫", false},          {"小猫", true},        {"一二三四五六七八九", false}, {"一二三四五六七八", true},
        {"A股", false},         {"한국어", false},     {"ねこ", false},       {"カタカナ", false},
        {"Abcdefghijklmnopqrstu", true},               {"Abcdefghijklmnopqrstuv", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DreamWeaver::isDreamWorthy(QString::fromUtf8(c.name)), c.worthy) << c.name;
}

TEST(DreamWeaver, TheRandomPickerPrefersIdeographsOnlyWhenThreeOfThemAreWorthy)
{
    const QStringList latin{"Paris", "Tokyo", "Kyoto", "Berlin", "Oslo"};
    const QList<TagStat> twoCjk = tagStats(QStringList{"小猫", "咖啡"} + latin);
    QSet<QString> seen;
    for (quint32 seed = 1; seed <= 60; ++seed) {
        DreamRandom random(seed);
        const auto picked = DreamWeaver::pickIngredients(twoCjk, {}, random);
        ASSERT_EQ(picked.size(), 3);
        for (const QString& n : names(picked)) seen.insert(n);
    }
    // Two ideographic and five Latin names make seven. Seeing all of them over the 60 seeds shows
    // that the pool stays mixed while fewer than three ideographic names are worthy.
    EXPECT_EQ(seen.size(), 7);

    const QList<TagStat> threeCjk = tagStats(QStringList{"小猫", "咖啡", "东京"} + latin);
    for (quint32 seed = 1; seed <= 20; ++seed) {
        DreamRandom random(seed);
        QStringList picked = names(DreamWeaver::pickIngredients(threeCjk, {}, random));
        // Only the set matters here, so the names are sorted. The order is by code unit, which
        // puts 东京 first and 小猫 last.
        picked.sort();
        EXPECT_EQ(picked, (QStringList{"东京", "咖啡", "小猫"}));
    }
}

TEST(DreamWeaver, NamesEqualButForCaseNeverMeet)
{
    const QList<TagStat> tags = tagStats({"Tokyo", "TOKYO", "Paris", "Kyoto"});
    for (quint32 seed = 1; seed <= 40; ++seed) {
        DreamRandom random(seed);
        const QStringList picked = names(DreamWeaver::pickIngredients(tags, {}, random));
        ASSERT_EQ(picked.size(), 3);
        // Ignoring case there are just three different names, so a pick of three must hold Paris,
        // Kyoto and one spelling of Tokyo. A clash has to be replaced by another tag, not leave a
        // gap.
        EXPECT_FALSE(picked.contains("Tokyo") && picked.contains("TOKYO")) << picked.join(',').toStdString();
    }
}

TEST(DreamWeaver, TooFewWorthyTagsAreFilledFromTheFilesInOrder)
{
    // Paris and Tokyo are worthy and cat is not, so one place is open. From the files, cat is
    // unworthy again and PARIS is already taken, so Berlin fills the place with count 1 and its
    // file's id 12. Rome is no longer needed.
    const QList<TagStat> tags{tagStat(" Paris ", 3, {7, 9}), tagStat("Tokyo", 2), tagStat("cat", 5, {1})};
    VaultFile first;
    first.id = 11;
    first.tags = {"cat", "PARIS"};
    VaultFile second;
    second.id = 12;
    second.tags = {"Berlin", "Rome"};
    DreamRandom random(3);
    auto picked = DreamWeaver::pickIngredients(tags, {first, second}, random);
    ASSERT_EQ(picked.size(), 3);
    // The first two places are picked at random and may come in either order, while the name from
    // the files is added after them. Sorting the whole list would hide that.
    std::sort(picked.begin(), picked.begin() + 2, [](const auto& a, const auto& b) { return a.name < b.name; });
    // The name is stored trimmed, and of the two file ids the first, 7, is kept.
    EXPECT_EQ(picked[0], (DreamSourceTag{"Paris", 3, 7}));
    EXPECT_EQ(picked[1], (DreamSourceTag{"Tokyo", 2, std::nullopt}));
    EXPECT_EQ(picked[2], (DreamSourceTag{"Berlin", 1, 12}));

    DreamRandom again(3);
    // With nothing worthy the picker returns an empty list. Filling up with stock names is left to
    // padded.
    EXPECT_EQ(DreamWeaver::pickIngredients(tagStats({"cat", "png"}), {}, again).size(), 0);
}

TEST(DreamWeaver, ScoresEveryTripleByItsMeanCosineDistance)
{
    const QList<QVector<float>> vectors{{1, 0}, {0, 1}, {-1, 0}, {0, 0}};
    const auto triples = DreamWeaver::scoredTriples(vectors);
    ASSERT_EQ(triples.size(), 4);
    // (0, 1, 2): 1 + 2 + 1; a zero vector is at distance 1 from everything.
    EXPECT_EQ(triples[0], (DreamWeaver::ScoredTriple{0, 1, 2, 4.0 / 3}));
    // The list runs from the highest score down, and equal scores keep the order of their indexes.
    // So (0, 2, 3) with 4/3 comes before (0, 1, 3), which has (1 + 1 + 1) / 3 = 1.
    EXPECT_DOUBLE_EQ(triples[1].score, (2.0 + 1 + 1) / 3);  // (0, 2, 3)
    EXPECT_EQ(triples[1].j, 2);
    // Six vectors give 6 * 5 * 4 / 6 = 20 triples. Identical vectors are at distance 0, but their
    // triples are listed all the same.
    EXPECT_EQ(DreamWeaver::scoredTriples(QList<QVector<float>>(6, QVector<float>{1})).size(), 20);
}

class NarrowPickerTest : public DreamTest {
protected:
    void SetUp() override
    {
        // The base class points the engine at a closed address, so it has to run first and be
        // overridden here. The runtime stays "mlx", yet the embedding requests still go to this
        // server.
        DreamTest::SetUp();
        configure(server.url(QStringLiteral("/v1")), QStringLiteral("mlx"));
    }
    // Blocks until the coroutine is done. Each call gets its own generator, so the result depends
    // on the tags, the seed and the server's reply, not on earlier picks.
    std::optional<QList<DreamSourceTag>> pick(const QList<TagStat>& tags, quint32 seed = 1)
    {
        return QCoro::waitFor(DreamWeaver::pickIngredientsNarrow(tags, {}, std::make_shared<DreamRandom>(seed)));
    }
    // Six worthy tags, most frequent first: three far apart, three alike.
    static QList<TagStat> six()
    {
        // Fallow stands first although its count is the lowest, so a picker that did not sort
        // would be found out. The unworthy cat has the highest count and must still not reach the
        // request.
        return {tagStat("Fallow", 1), tagStat("Amber", 6, {1}), tagStat("Basalt", 5), tagStat("Cedar", 4),
                tagStat("Dune", 3), tagStat("Ember", 2), tagStat("cat", 9)};
    }
    static QList<QVector<float>> sixVectors()
    {
        // The vectors answer the names in the order of the request, so Amber, Basalt and Cedar get
        // the three axes. Two axes are at distance 1, an axis and (1, 1, 1) at about 0.42, and the
        // last three vectors at 0 from each other.
        return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    }

    FakeModelServer server;
};

TEST_F(NarrowPickerTest, FiveWorthyTagsSendNoRequest)
{
    // There are seven tags, but cat and png are not worthy. That leaves five, one fewer than the
    // vector picker needs.
    EXPECT_EQ(pick(tagStats({"Amber", "Basalt", "Cedar", "Dune", "Ember", "cat", "png"})), std::nullopt);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(NarrowPickerTest, OneOfTheFiveMostDistantTriplesInOrderOfCount)
{
    server.on("POST", "/v1/embeddings", vectorsReply(sixVectors()));
    const auto triples = DreamWeaver::scoredTriples(sixVectors());
    ASSERT_EQ(triples.size(), 20);
    EXPECT_EQ(triples[0], (DreamWeaver::ScoredTriple{0, 1, 2, 1.0}));

    const QStringList byCount{"Amber", "Basalt", "Cedar", "Dune", "Ember", "Fallow"};
    QSet<QString> bestFive;
    // The indexes of a triple refer to the names as sent, that is by falling count. Joining the
    // names also checks their order within a pick.
    for (int t = 0; t < 5; ++t)
        bestFive.insert(byCount[triples[t].i] + '|' + byCount[triples[t].j] + '|' + byCount[triples[t].k]);
    bool sawTheMostDistant = false;
    for (quint32 seed = 1; seed <= 25; ++seed) {
        const auto picked = pick(six(), seed);
        ASSERT_TRUE(picked);
        EXPECT_TRUE(bestFive.contains(names(*picked).join('|'))) << names(*picked).join('|').toStdString();
        // A pick may be any of the five best, so a single seed proves little. Over 25 seeds the
        // top triple has to turn up at least once.
        sawTheMostDistant |= names(*picked) == QStringList{"Amber", "Basalt", "Cedar"};
    }
    EXPECT_TRUE(sawTheMostDistant);
    // Holds for any seed: with ties in index order the five best are (0, 1, 2), (0, 1, 3), (0, 1,
    // 4), (0, 1, 5) and (0, 2, 3), and each begins with Amber.
    EXPECT_EQ(pick(six())->first(), (DreamSourceTag{"Amber", 6, 1}));

    const QJsonObject body = server.requests().first().json();
    EXPECT_EQ(body.value("input").toArray(), QJsonArray::fromStringList(byCount));
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("bge-m3"));
}

TEST_F(NarrowPickerTest, AsksForTheSixteenMostFrequentOnly)
{
    QList<TagStat> tags;
    QStringList expected;
    for (int i = 0; i < 20; ++i) {
        // The names end in a letter because one with a digit, like HTML5, would not be worthy and
        // would drop out.
        const QString name = QStringLiteral("Name") + QChar(u'A' + i);
        tags.append(tagStat(name, i % 4));  // equal counts keep their order
    }
    // Counts 3, 2 and 1 supply five names each, and the sixteenth is NameA, the first one with
    // count 0.
    for (int count = 3; count >= 0; --count)
        for (int i = 0; i < 20; ++i)
            if (i % 4 == count && expected.size() < 16) expected.append(tags[i].name);
    // The number of vectors has to match the number of names sent, or the picker gives nothing.
    server.on("POST", "/v1/embeddings", vectorsReply(QList<QVector<float>>(16, QVector<float>{1, 0})));
    EXPECT_TRUE(pick(tags));
    EXPECT_EQ(server.requests().first().json().value("input").toArray(), QJsonArray::fromStringList(expected));
}

TEST_F(NarrowPickerTest, AnyTroubleWithTheVectorsGivesNothing)
{
    // One bad vector spoils the whole reply: the picker does not go on with the names whose
    // vectors are usable.
    const struct {
        const char* name;
        Response reply;
    } cases[] = {
        {"one vector in the native shape for six names", Response::json(QJsonObject{{"embedding", QJsonArray{1, 2}}})},
        {"a vector of another length", vectorsReply({{1, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 1}, {1, 1, 1}})},
        {"an empty first vector", vectorsReply({{}, {}, {}, {}, {}, {}})},
        {"an error status", Response::text("down", 500)},
    };
    for (const auto& c : cases) {
        server.reset();
        server.on("POST", "/v1/embeddings", c.reply);
        EXPECT_EQ(pick(six()), std::nullopt) << c.name;
    }
    configure(closedBase(), QStringLiteral("mlx"));
    EXPECT_EQ(pick(six()), std::nullopt) << "server stopped";
}

TEST(DreamWeaver, PaddingAndTheTemplateSentences)
{
    const auto one = DreamWeaver::padded({{"Mirror", 2, 5}}, AppLanguage::en);
    // Stock names are taken from the start of their list, not by position, and are not compared
    // with the tags already there. That is why Mirror appears twice.
    EXPECT_EQ(names(one), (QStringList{"Mirror", "Unknown entity", "Mirror"}));
    EXPECT_EQ(one[1], (DreamSourceTag{"Unknown entity", 1, std::nullopt}));
    EXPECT_EQ(names(DreamWeaver::padded({}, AppLanguage::en)), (QStringList{"Unknown entity", "Mirror", "The third term"}));
    EXPECT_EQ(DreamWeaver::padded({{"A"}, {"B"}, {"C"}, {"D"}}, AppLanguage::en).size(), 3);

    const QStringList abc{"Tokyo", "Paris", "Kyoto"};
    const QString riddle = en("dream.riddle");
    // The genre gives the opening and the title, the ending gives the closing sentence and the
    // spark. The opening takes the riddle as its third argument where the other sentences take the
    // third name.
    const auto script = DreamWeaver::story(matrixOf("script_dialogue", "cold_suspense", "function_swap", "poetic_ellipsis"),
                                           "Tokyo", "Paris", "Kyoto", riddle, AppLanguage::en);
    EXPECT_EQ(script.story, en("dream.open.script_dialogue", {"Tokyo", "Paris", riddle}) + '\n' +
                                en("dream.rule.function_swap", abc) + '\n' + en("dream.tone.cold_suspense", abc) + '\n' +
                                en("dream.close.poetic_ellipsis", abc));
    EXPECT_EQ(script.title, QStringLiteral("Scene: Tokyo confronts Paris"));
    EXPECT_EQ(script.spark, en("dream.spark.poetic_ellipsis", abc));

    const auto cyber = DreamWeaver::story(matrixOf("cyberpunk", "cold_suspense", "function_swap", "poetic_ellipsis"),
                                          "Tokyo", "Paris", "Kyoto", riddle, AppLanguage::en);
    // Here the opening and the rule follow each other without a separator, whereas script_dialogue
    // puts each sentence on its own line. The joint depends on the genre.
    EXPECT_TRUE(cyber.story.contains(QStringLiteral("the scent of Paris.Tokyo has taken over the duties of Paris")));
}

TEST(DreamWeaver, MissingNamesAreMentionedOnce)
{
    const QString mention = QStringLiteral("Kyoto squeezed in through the side door.");
    EXPECT_EQ(DreamWeaver::ensureMentions("Tokyo met Paris.", {"Tokyo", "Paris", "Kyoto"}, AppLanguage::en),
              QStringLiteral("Tokyo met Paris.") + mention);
    // Case matters, and a name appended earlier counts as present.
    EXPECT_EQ(DreamWeaver::ensureMentions("tokyo", {"Tokyo", "Tokyo"}, AppLanguage::en),
              QStringLiteral("tokyoTokyo squeezed in through the side door."));
    EXPECT_EQ(DreamWeaver::ensureMentions("x", {"Kyoto"}, AppLanguage::ja),
              QStringLiteral("x") + L10n::t("dream.mention", {"Kyoto"}, AppLanguage::ja));
}

class TemplateWeaveTest : public DreamTest {};

TEST_F(TemplateWeaveTest, AWholeRecordWithItsCuts)
{
    // Sixty characters of two code units each: cuts count characters, not code units.
    QString longName;
    for (int i = 0; i < 30; ++i) longName += QStringLiteral("e\u0301");
    // The name comes to 3 + 30 + 1 + 27 = 61 characters in 92 code units. A title that contains it
    // is over the limit of 42, and a cut by code units would end at another place.
    longName = QStringLiteral("Caf") + longName + QStringLiteral("e\u0301") + QString(27, u'x');
    const DreamContext ctx = context(11);
    // The same name is passed twice on purpose: both tags stay in the record, and padding adds the
    // third.
    const DreamRecord r = DreamWeaver::weave({{longName, 2, 4}, {longName, 1, std::nullopt}}, DreamTrigger::quietHours,
                                             AppLanguage::en, ctx);

    EXPECT_TRUE(IcuRegex(QStringLiteral("^dream_[0-9a-f]+$")).contains(r.id));
    // The id carries the clock's seconds in hexadecimal right after the prefix, so the fixed clock
    // makes this part predictable.
    EXPECT_TRUE(r.id.startsWith(QStringLiteral("dream_") + QString::number(clock->now().toSecsSinceEpoch(), 16)));
    EXPECT_EQ(r.createdAt, QStringLiteral("2024-05-01T12:00:00Z"));
    EXPECT_EQ(r.trigger, DreamTrigger::quietHours);
    EXPECT_EQ(r.source, DreamSourceKind::local);
    EXPECT_EQ(r.archivedAt, std::nullopt);
    EXPECT_EQ(r.dreamStyle, r.genre);
    EXPECT_EQ(r.riddles, QStringList{en("dream.riddle")});
    EXPECT_EQ(names(r.sourceTags), (QStringList{longName, longName, "Unknown entity"}));

    // The four rows were drawn at random inside weave. Rebuilding them from the ids in the record
    // lets the test work out the expected text without knowing the draw.
    const ChaosMatrix m = matrixOf(r.genre, r.tone, r.dreamRule, r.endingStyle);
    // An id that is not in its table would give an empty row here, and the comparisons below would
    // then be made with the wrong sentences.
    ASSERT_FALSE(m.ending.id.isEmpty());
    const auto parts = DreamWeaver::story(m, longName, longName, "Unknown entity", en("dream.riddle"), AppLanguage::en);
    EXPECT_EQ(Text::graphemeCount(r.dreamTitle), 42);
    EXPECT_EQ(r.dreamTitle, Text::graphemePrefix(parts.title, 42));
    EXPECT_EQ(r.inspirationSpark, Text::graphemePrefix(parts.spark, 80));
    // Unlike title and spark, the story is not cut. It is compared after the missing names have
    // been added, the padded one included.
    EXPECT_EQ(r.storyContent, DreamWeaver::ensureMentions(parts.story, names(r.sourceTags), AppLanguage::en));
}

TEST(ChaosTables, FourAxesTheirLabelsAndUnknownIds)
{
    EXPECT_EQ(ChaosTables::genres().size() * ChaosTables::tones().size() * ChaosTables::rules().size() *
                  ChaosTables::endings().size(),
              700);
    EXPECT_EQ(ChaosTables::genres()[2], (ChaosAxis{"classical_weird", "dream.chaos.genre.classical_weird"}));
    EXPECT_EQ(ChaosTables::label(ChaosTables::tones(), "warm_healing", AppLanguage::en), QStringLiteral("Warm and healing"));
    EXPECT_EQ(ChaosTables::label(ChaosTables::genres(), "cyberpunk", AppLanguage::ja), QStringLiteral("サイバーパンク"));
    // An id without a row is returned as its own label, so a record with an unfamiliar id still
    // shows some text.
    EXPECT_EQ(ChaosTables::label(ChaosTables::endings(), "sudden_opera", AppLanguage::en), QStringLiteral("sudden_opera"));

    QSet<QString> genres;
    DreamRandom random(5);
    for (int i = 0; i < 200; ++i) genres.insert(ChaosTables::sample(random).genre.id);
    // Over 200 draws from a fixed seed each of the seven genres turns up, so no row of that table
    // is out of reach.
    EXPECT_EQ(genres.size(), 7);
}

}  // namespace
