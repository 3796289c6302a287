#pragma once

#include <QList>
#include <QString>

#include <optional>

// Splits a text into words and tags each one, either by lexical class (noun, verb …) or by name
// type (personal, place or organization name). Only word tokens are reported: punctuation, white
// space and symbols never are. Names are not joined: "Ada Lovelace" gives two tokens, each tagged
// as a personal name. The tagger is an interface so that tests can hand the tagging code a fake
// with known answers; the program uses `system()`.
class WordTagger {
public:
    enum class Scheme { lexicalClass, nameType };

    // Lexical classes come from the lexical-class scheme, name types from the name-type scheme,
    // where every word that is no name is `otherWord`.
    enum class Tag {
        noun,
        verb,
        adjective,
        adverb,
        pronoun,
        determiner,
        particle,
        preposition,
        number,
        conjunction,
        interjection,
        otherWord,
        personalName,
        placeName,
        organizationName,
    };

    struct Token {
        QString text;
        qsizetype start = 0;   // UTF-16 offset into the tagged text
        qsizetype length = 0;  // UTF-16 units
        Tag tag = Tag::otherWord;
        bool operator==(const Token&) const = default;
    };

    virtual ~WordTagger() = default;

    // The word tokens of `text` in text order. `language` is a code as the language recogniser
    // gives it ("en", "ja", "zh-Hans" …); without one the tagger finds the language itself.
    virtual QList<Token> tokens(const QString& text, Scheme scheme,
                                const std::optional<QString>& language = std::nullopt) const = 0;

    // The tagger of this system: dictionary word breaks, Apertium for English, Spanish, Portuguese
    // and French, MeCab for Japanese and word-shape rules for the rest. Safe to use from several
    // threads at once.
    static const WordTagger& system();

    static bool isName(Tag tag)
    {
        return tag == Tag::personalName || tag == Tag::placeName || tag == Tag::organizationName;
    }
};
