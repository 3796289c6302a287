#pragma once

#include "platform/WordTagger.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// Lexical classes of English, Spanish, Portuguese and French from Apertium's morphological
// analyser and part-of-speech tagger (lt-proc and apertium-tagger with the Debian language data).
// They are GPL programs, so they run as child processes, never linked. Each language has one
// analyser and one tagger, started at its first text and fed one text after another through their
// null-flush mode: the analyser only the runs between blanks it has not analysed before, the
// tagger the analyses of the whole text. While texts come from several threads at once, a
// language gets further taggers, which end when they have been idle for a while. A program that
// dies is started again once; one that dies again before it has answered, or a text it does not
// answer before the deadline, leaves the caller without an answer (the word tagger then falls back
// to its word lists). The programs end when their input closes, which the program's exit does.
class ApertiumTagger {
public:
    // One lexical unit of Apertium: a word, an expression written without blanks ("c'est",
    // "e-mail") or a punctuation mark, as a UTF-16 range of the tagged text.
    struct Unit {
        qsizetype start = 0;
        qsizetype length = 0;
        WordTagger::Tag tag = WordTagger::Tag::otherWord;
        bool known = true;  // false for a word the dictionary does not hold
        bool operator==(const Unit&) const = default;
    };

    struct Settings {
        QString dataFolder = QStringLiteral("/usr/share/apertium");
        QString programFolder;  // where lt-proc and apertium-tagger are; empty: the search path
        std::chrono::milliseconds deadline = std::chrono::seconds(15);  // for one text's answer
        std::chrono::milliseconds idleLife = std::chrono::seconds(30);  // of a language's further taggers
    };

    // Ends the running programs; the next use starts them with these settings. A data folder
    // without the language data turns the layer off (the word lists serve instead).
    static void configure(const Settings& settings);
    static Settings settings();

    // Whether the language ("en", "es", "pt", "fr") has its data installed and its programs have
    // not been given up.
    static bool serves(const QString& language);

    // The units of `text` in text order, or nothing when the language is not served or its
    // programs gave no answer. Any thread; may wait while other threads' texts are tagged.
    static std::optional<QList<Unit>> units(const QString& text, const QString& language);

    // How many times the language's programs were started since the last `configure`, and how
    // many taggers it has now.
    static int starts(const QString& language);
    static int taggers(const QString& language);
};
