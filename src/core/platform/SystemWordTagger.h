#pragma once

#include "platform/WordTagger.h"

// The tagger of this system. Words come from ICU's word breaks (with its dictionaries for Chinese,
// Japanese, Thai and their neighbours); a French elided word ("l'", "qu'") is a word of its own
// before the word it leads. Lexical classes of English, Spanish, Portuguese and French come from
// Apertium's tagger where its data are installed (ApertiumTagger); Japanese goes through MeCab
// when its dictionary is installed. Elsewhere, and where Apertium is missing, lexical classes are
// guessed from word shape: closed-class word lists, German capitalisation, English and Romance
// suffixes. Names come from capitalised runs inside sentences with cues (titles, company
// suffixes, place words and prepositions).
class SystemWordTagger final : public WordTagger {
public:
    QList<Token> tokens(const QString& text, Scheme scheme,
                        const std::optional<QString>& language = std::nullopt) const override;
};
