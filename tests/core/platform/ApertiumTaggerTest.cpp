/*
 * Checks word classes in four languages, both from the Apertium programs and from the built-in
 * word lists that step in when those cannot serve. Most tests go through WordTagger, which picks
 * the road, while ApertiumTagger is asked directly for its units, its counts of started programs
 * and whether it serves a language. An ApertiumScope puts other settings in force for the rest of
 * a block. The later tests replace the programs with shell scripts that die or hang, to show when
 * a program is started again and when a language is given up.
 */
#include "platform/ApertiumTagger.h"
#include "platform/WordTagger.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include "ApertiumScope.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Scheme = WordTagger::Scheme;
using Tag = WordTagger::Tag;

const QStringList kLanguages{QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("pt"), QStringLiteral("fr")};

// A word that occurs twice keeps the class of its last occurrence, because insert replaces the
// earlier entry. Words differing in case are separate entries, so "The" and "the" do not collide.
QMap<QString, Tag> classesOf(const QString& text, const std::optional<QString>& language)
{
    QMap<QString, Tag> map;
    for (const auto& t : WordTagger::system().tokens(text, Scheme::lexicalClass, language)) map.insert(t.text, t.tag);
    return map;
}

struct Sentence {
    const char* language;
    const char* text;
    std::vector<std::pair<const char*, Tag>> words;
};

const std::vector<Sentence>& sentences()
{
    // Other tests pick sentences by position, 0 for English and 1 for Spanish, so new ones belong
    // at the end.
    static const std::vector<Sentence> table{
        {"en",
         "The engineer quickly wrote a report about the old bridge.",
         {{"engineer", Tag::noun}, {"quickly", Tag::adverb}, {"wrote", Tag::verb}, {"report", Tag::noun},
          {"old", Tag::adjective}, {"bridge", Tag::noun}, {"The", Tag::determiner}, {"about", Tag::preposition}}},
        {"es",
         "Responda a la pregunta y guarde el archivo en una carpeta nueva.",
         {{"Responda", Tag::verb}, {"pregunta", Tag::noun}, {"guarde", Tag::verb}, {"archivo", Tag::noun},
          {"carpeta", Tag::noun}, {"nueva", Tag::adjective}, {"el", Tag::determiner}, {"y", Tag::conjunction}}},
        {"pt",
         "Digite o comando e abra o arquivo na pasta antiga. O servidor rápido envia os dados.",
         {{"Digite", Tag::verb}, {"comando", Tag::noun}, {"abra", Tag::verb}, {"arquivo", Tag::noun},
          {"pasta", Tag::noun}, {"antiga", Tag::adjective}, {"rápido", Tag::adjective}, {"envia", Tag::verb},
          {"dados", Tag::noun}}},
        {"fr",
         "Répondez à la question et tapez votre mot de passe. L'utilisateur enregistre le fichier dans un dossier vide.",
         {{"Répondez", Tag::verb}, {"question", Tag::noun}, {"tapez", Tag::verb}, {"mot", Tag::noun},
          {"de", Tag::preposition}, {"utilisateur", Tag::noun}, {"enregistre", Tag::verb}, {"fichier", Tag::noun},
          {"dossier", Tag::noun}, {"vide", Tag::adjective}}},
    };
    return table;
}

TEST(ApertiumWordClasses, KnownVerbsAdjectivesAndNounsInFourLanguages)
{
    for (const Sentence& s : sentences()) {
        const QString language = QString::fromLatin1(s.language);
        // Without this check a missing installation would show up as wrong classes, since the word
        // lists would answer in its place.
        ASSERT_TRUE(ApertiumTagger::serves(language)) << s.language << ": Apertium or its data is missing";
        const auto classes = classesOf(QString::fromUtf8(s.text), language);
        for (const auto& [word, tag] : s.words) {
            // QMap::value gives a default tag for a missing word, which could pass for a real
            // answer, so the word must be shown to be there first.
            ASSERT_TRUE(classes.contains(QString::fromUtf8(word))) << s.language << ' ' << word;
            EXPECT_EQ(classes.value(QString::fromUtf8(word)), tag) << s.language << ' ' << word;
        }
    }
}

TEST(ApertiumWordClasses, WithoutTheDataTheWordListsServe)
{
    // Made without settings, the scope leaves no language served by Apertium until the test ends.
    const ApertiumScope wordLists;
    for (const QString& language : kLanguages) EXPECT_FALSE(ApertiumTagger::serves(language)) << language.toStdString();
    // The word lists call every word they do not hold a noun.
    const auto spanish = classesOf(QString::fromUtf8(sentences()[1].text), QStringLiteral("es"));
    // The same sentence gives a verb here when Apertium reads it. The difference proves that the
    // other road was taken.
    EXPECT_EQ(spanish.value(QStringLiteral("Responda")), Tag::noun);
    EXPECT_EQ(spanish.value(QStringLiteral("el")), Tag::otherWord);
    const auto english = classesOf(QStringLiteral("The board quickly approved the budget."), QStringLiteral("en"));
    // The English lists do tell a verb, so not every word outside the closed classes ends up as a
    // noun.
    EXPECT_EQ(english.value(QStringLiteral("approved")), Tag::verb);
    EXPECT_EQ(english.value(QStringLiteral("budget")), Tag::noun);
}

TEST(ApertiumWordClasses, FrenchElisionsAreWordsOfTheirOwnOnBothRoads)
{
    const QString text = QStringLiteral("L'utilisateur d’abord : qu'il n'oublie pas l’empreinte aujourd'hui.");
    // The same checks run once for each road. An ASSERT inside a lambda leaves only the lambda, so
    // a failure on the first road does not keep the second from being checked.
    const auto check = [&](const char* road) {
        const auto tokens = WordTagger::system().tokens(text, Scheme::lexicalClass, QStringLiteral("fr"));
        QMap<QString, Tag> classes;
        for (const auto& t : tokens) {
            // The text mixes straight and curly apostrophes, and each token must repeat the exact
            // characters at its place, so neither kind may be turned into the other.
            EXPECT_EQ(text.mid(t.start, t.length), t.text) << road;
            classes.insert(t.text, t.tag);
        }
        for (const char* elided : {"L'", "d’", "qu'", "n'", "l’"}) {
            ASSERT_TRUE(classes.contains(QString::fromUtf8(elided))) << road << ' ' << elided;
            EXPECT_NE(classes.value(QString::fromUtf8(elided)), Tag::noun) << road << ' ' << elided;
        }
        EXPECT_EQ(classes.value(QStringLiteral("utilisateur")), Tag::noun) << road;
        EXPECT_EQ(classes.value(QStringLiteral("empreinte")), Tag::noun) << road;
        EXPECT_TRUE(classes.contains(QStringLiteral("aujourd'hui"))) << road;  // no elision in it
        EXPECT_FALSE(classes.contains(QStringLiteral("L'utilisateur"))) << road;
        const auto names = WordTagger::system().tokens(text, Scheme::nameType, QStringLiteral("fr"));
        // Both schemes must cut the text at the same places, so asking for names has to split the
        // elisions too.
        EXPECT_EQ(names.size(), tokens.size()) << road;
    };
    check("apertium");
    // A run that may begin an expression ("l'une" of "l'une et l'autre") is analysed whole.
    const QString expression = QStringLiteral("C'est l'une des clés.");
    const auto units = ApertiumTagger::units(expression, QStringLiteral("fr"));
    ASSERT_TRUE(units);
    // Looking for "une" as a unit of its own shows that the elision was still split off after the
    // run had been analysed whole.
    EXPECT_TRUE(std::any_of(units->cbegin(), units->cend(), [&](const ApertiumTagger::Unit& u) {
        return expression.mid(u.start, u.length) == QLatin1String("une") && u.tag != Tag::noun;
    }));
    // Declared only now because it stays in force to the end of the block, and the checks above
    // need the real programs.
    const ApertiumScope wordLists;
    check("word lists");
}

TEST(ApertiumWordClasses, UnknownWordsAreNounsOnlyInTheTextsOwnLanguage)
{
    const QString english = QStringLiteral("The callback receives an ffi_type pointer and returns the result.");
    const auto own = classesOf(english, QStringLiteral("en"));
    ASSERT_TRUE(own.contains(QStringLiteral("ffi_type")));  // one word, as the word breaks have it
    EXPECT_EQ(own.value(QStringLiteral("ffi_type")), Tag::noun);
    EXPECT_EQ(own.value(QStringLiteral("pointer")), Tag::noun);

    const QString french = QStringLiteral("L'utilisateur enregistre le fichier dans un dossier vide, puis il ferme "
                                          "la fenêtre et attend la réponse du serveur distant.");
    EXPECT_EQ(classesOf(french, QStringLiteral("fr")).value(QStringLiteral("utilisateur")), Tag::noun);
    // Asked as English, French words English does not know are no nouns of English.
    const auto asEnglish = classesOf(french, QStringLiteral("en"));
    EXPECT_FALSE(asEnglish.contains(QStringLiteral("L'utilisateur")));  // French elisions apart in any pass
    for (const QString& word : {QStringLiteral("utilisateur"), QStringLiteral("fenêtre"), QStringLiteral("ferme")}) {
        ASSERT_TRUE(asEnglish.contains(word)) << word.toStdString();
        // The French sentence gives these words as nouns or verbs of its own, but English has no
        // entry for them. They get the neutral class, so a French text does not fill an English
        // result with nouns.
        EXPECT_EQ(asEnglish.value(word), Tag::otherWord) << word.toStdString();
    }
    // Without a language the text's own is recognised, and with it the unknown words' nouns.
    EXPECT_EQ(classesOf(french, std::nullopt).value(QStringLiteral("fenêtre")), Tag::noun);
}

TEST(ApertiumWordClasses, ReservedCharactersNullsAndLoneSurrogatesLeaveTheStreamInStep)
{
    // The sentence is full of characters that could be mistaken for marks in the stream exchanged
    // with the programs. The plain words come after them, so a slip anywhere before would show in
    // their place or class.
    QString text = QStringLiteral("Use [x] ^caret$ a/b <tag> @at \\back {b} ~t #h *s +p |q \"q\" 50% C++ é😀 ");
    text += QChar(0);
    text += QStringLiteral("\nthe final report\r\n\twas sent");
    const auto tokens = WordTagger::system().tokens(text, Scheme::lexicalClass, QStringLiteral("en"));
    QMap<QString, Tag> classes;
    for (const auto& t : tokens) {
        // Positions count UTF-16 units as QString does, so the emoji takes two. One unit too many
        // or too few would make every later token fail here.
        EXPECT_EQ(text.mid(t.start, t.length), t.text);
        classes.insert(t.text, t.tag);
    }
    ASSERT_TRUE(classes.contains(QStringLiteral("report")) && classes.contains(QStringLiteral("sent")));
    EXPECT_EQ(classes.value(QStringLiteral("report")), Tag::noun);
    EXPECT_EQ(classes.value(QStringLiteral("final")), Tag::adjective);
    EXPECT_EQ(classes.value(QStringLiteral("sent")), Tag::verb);
    // A lone surrogate has no UTF-8 form.
    const QString lone = QChar(0xD865) + QStringLiteral(".?ç.ç9\u00A09");
    // Only the presence of an answer is checked: the text must come through the programs without
    // the exchange failing, whatever classes it gets.
    EXPECT_TRUE(ApertiumTagger::units(lone, QStringLiteral("en")));
    // The next text gets its own answer, not what the last one left behind.
    EXPECT_EQ(classesOf(QStringLiteral("An old bridge."), QStringLiteral("en")).value(QStringLiteral("bridge")), Tag::noun);
}

TEST(ApertiumWordClasses, ManyThreadsShareOneAnalyserAndAFewTaggersPerLanguage)
{
    // The settings are unchanged, but the counts checked below need a fresh beginning, free of
    // programs that earlier tests started.
    const ApertiumScope fresh(ApertiumTagger::settings());
    QList<QPair<QString, QString>> texts;
    for (const Sentence& s : sentences()) texts.append({QString::fromLatin1(s.language), QString::fromUtf8(s.text)});
    // The answers are first collected one at a time, so the parallel run is measured against
    // results that no other thread could have disturbed.
    QList<QList<WordTagger::Token>> expected;
    for (const auto& [language, text] : texts)
        expected.append(WordTagger::system().tokens(text, Scheme::lexicalClass, language));
    for (qsizetype k = 0; k < texts.size(); ++k)
        EXPECT_EQ(WordTagger::system().tokens(texts[k].second, Scheme::lexicalClass, texts[k].first), expected[k]);
    // One after another, the texts all go through the one analyser and tagger each language started.
    for (const QString& language : kLanguages) EXPECT_EQ(ApertiumTagger::starts(language), 2) << language.toStdString();
    QList<int> jobs;
    for (int i = 0; i < 200; ++i) jobs.append(i);
    // The 200 jobs go round the four texts, 50 times each; job 7, for example, takes text 3, the
    // French one. The call blocks until all are done, so the lambda may use the local lists by
    // reference, and it only reads them.
    const QList<bool> same = QtConcurrent::blockingMapped(jobs, [&](int i) {
        const auto k = static_cast<qsizetype>(i % texts.size());
        return WordTagger::system().tokens(texts[k].second, Scheme::lexicalClass, texts[k].first) == expected[k];
    });
    EXPECT_FALSE(same.contains(false));
    // At once, a language has a tagger for each text being tagged, up to one for each processor.
    const int most = std::clamp(QThread::idealThreadCount(), 1, 8);
    for (const QString& language : kLanguages) {
        // How many taggers were really started depends on how the threads happened to overlap, so
        // only a range can be asked for.
        EXPECT_GE(ApertiumTagger::taggers(language), 1) << language.toStdString();
        EXPECT_LE(ApertiumTagger::taggers(language), most) << language.toStdString();
        // Each language has one analyser however many taggers it has, so 3 taggers mean 4 starts.
        // A higher number would show that a program had died and been replaced.
        EXPECT_EQ(ApertiumTagger::starts(language), 1 + ApertiumTagger::taggers(language)) << language.toStdString();
    }
}

TEST(ApertiumPrograms, FurtherTaggersEndWhenIdleAndTheFirstStays)
{
    ApertiumTagger::Settings settings = ApertiumTagger::settings();
    // A short idle life lets the extra taggers end within the test.
    settings.idleLife = std::chrono::milliseconds(50);
    const ApertiumScope scope(settings);
    const QString text = QString::fromUtf8(sentences()[0].text);
    const auto expected = WordTagger::system().tokens(text, Scheme::lexicalClass, QStringLiteral("en"));
    // Holds 64 zeros; only the number of jobs matters, since the lambda ignores its argument.
    QList<int> jobs(64);
    const QList<bool> same = QtConcurrent::blockingMapped(jobs, [&](int) {
        return WordTagger::system().tokens(text, Scheme::lexicalClass, QStringLiteral("en")) == expected;
    });
    EXPECT_FALSE(same.contains(false));
    // Waiting in small steps ends the test as soon as one tagger is left, while the 20 seconds
    // keep a failure from hanging it.
    QDeadlineTimer patience(std::chrono::seconds(20));
    while (ApertiumTagger::taggers(QStringLiteral("en")) > 1 && !patience.hasExpired()) QThread::msleep(10);
    EXPECT_EQ(ApertiumTagger::taggers(QStringLiteral("en")), 1);
    // The tagger that stayed must still work after the others have ended.
    EXPECT_EQ(WordTagger::system().tokens(text, Scheme::lexicalClass, QStringLiteral("en")), expected);
}

// A folder of stand-ins for the two programs, each the real one after the given shell lines.
struct Programs {
    // The folder and its scripts are deleted with this object, so it has to be declared before the
    // scope that uses it and thus outlive it.
    QTemporaryDir dir;
    explicit Programs(const QString& analyserLines, const QString& taggerLines = QString())
    {
        write(QStringLiteral("lt-proc"), analyserLines);
        write(QStringLiteral("apertium-tagger"), taggerLines);
    }
    // The checks sit in a function that returns void because ASSERT cannot be used in a
    // constructor.
    void write(const QString& name, const QString& lines)
    {
        const QString real = QStandardPaths::findExecutable(name);
        ASSERT_FALSE(real.isEmpty()) << name.toStdString();
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The given lines run first. If they neither exit nor replace the shell, exec hands the
        // same process, with its pipes and arguments, over to the real program. With empty lines
        // the script just passes through.
        f.write("#!/bin/sh\n" + lines.toUtf8() + QStringLiteral("\nexec '%1' \"$@\"\n").arg(real).toUtf8());
        f.close();
        // A newly created file has no execute permission, and without it the script could not be
        // started.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ApertiumTagger::Settings settings(std::chrono::milliseconds deadline = std::chrono::seconds(15)) const
    {
        // Starts from the settings in force, so that only the program folder and the deadline
        // differ from them.
        ApertiumTagger::Settings s = ApertiumTagger::settings();
        s.programFolder = dir.path();
        s.deadline = deadline;
        return s;
    }
};

const QString kBridge = QStringLiteral("An old bridge.");

// Whether the text's units have its word "bridge" as a noun.
bool hasBridge(const QString& text, const QString& language)
{
    // No units and a word that is not a noun both give false, so a true result proves that the
    // programs answered. Only the first "bridge" in the text is judged.
    const auto units = ApertiumTagger::units(text, language);
    if (!units) return false;
    for (const auto& u : *units)
        if (text.mid(u.start, u.length) == QLatin1String("bridge")) return u.tag == Tag::noun;
    return false;
}

TEST(ApertiumPrograms, OneThatDiesIsStartedOnceMore)
{
    // The program ends at once the first time it is started.
    const QString diesFirst = QStringLiteral("[ -e \"$0.started\" ] || { touch \"$0.started\"; exit 1; }");
    for (const bool analyser : {true, false}) {
        // Each round breaks one program and leaves the other passing through, and its new folder
        // holds no marker from the round before.
        Programs programs(analyser ? diesFirst : QString(), analyser ? QString() : diesFirst);
        const ApertiumScope scope(programs.settings());
        // The caller sees nothing of the failure: the text is sent to the restarted program and
        // its answer comes back from the same call.
        EXPECT_TRUE(hasBridge(kBridge, QStringLiteral("en"))) << analyser;
        EXPECT_EQ(ApertiumTagger::starts(QStringLiteral("en")), 3) << analyser;  // one of them twice
        EXPECT_TRUE(hasBridge(QStringLiteral("A new bridge."), QStringLiteral("en"))) << analyser;
        EXPECT_EQ(ApertiumTagger::starts(QStringLiteral("en")), 3) << analyser;  // the same programs serve on
    }
}

TEST(ApertiumPrograms, OneThatKeepsDyingIsGivenUpForTheWordLists)
{
    // The script ends before its exec line at each start, so starting it again cannot help.
    Programs programs(QStringLiteral("exit 1"));
    const ApertiumScope scope(programs.settings());
    EXPECT_FALSE(ApertiumTagger::units(kBridge, QStringLiteral("es")));
    EXPECT_EQ(ApertiumTagger::starts(QStringLiteral("es")), 2);  // the analyser, started once more
    // Two deaths are enough to give the language up, and from here on WordTagger turns to the word
    // lists for it.
    EXPECT_FALSE(ApertiumTagger::serves(QStringLiteral("es")));
    const auto spanish = classesOf(QString::fromUtf8(sentences()[1].text), QStringLiteral("es"));
    EXPECT_EQ(spanish.value(QStringLiteral("Responda")), Tag::noun);  // the word lists' answer
    // The count has not moved, so a language that was given up is not tried again with each new
    // text.
    EXPECT_EQ(ApertiumTagger::starts(QStringLiteral("es")), 2);
}

TEST(ApertiumPrograms, OneThatHangsMissesItsDeadlineAndIsGivenUpTheSecondTime)
{
    // With exec the sleep takes the place of the shell, so ending the program leaves no sleeping
    // child behind.
    Programs programs(QStringLiteral("exec sleep 600"));
    // The short deadline keeps the test quick, as each of the two calls has to wait it out.
    const ApertiumScope scope(programs.settings(std::chrono::milliseconds(200)));
    EXPECT_FALSE(ApertiumTagger::units(kBridge, QStringLiteral("fr")));
    EXPECT_EQ(ApertiumTagger::starts(QStringLiteral("fr")), 1);  // a text that timed out is not sent again
    // One missed deadline may come from the text or a busy machine, so the language is kept and
    // the next text gets a newly started program.
    EXPECT_TRUE(ApertiumTagger::serves(QStringLiteral("fr")));
    EXPECT_FALSE(ApertiumTagger::units(kBridge, QStringLiteral("fr")));
    // The second text cost one more start and missed its deadline as well, and that is what ends
    // the service for this language.
    EXPECT_EQ(ApertiumTagger::starts(QStringLiteral("fr")), 2);
    EXPECT_FALSE(ApertiumTagger::serves(QStringLiteral("fr")));
}

}  // namespace
