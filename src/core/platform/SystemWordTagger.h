#pragma once

#include "platform/WordTagger.h"

// The tagger of this system. Words come from ICU's word breaks (with its dictionaries for Chinese,
// Japanese, Thai and their neighbours); Japanese goes through MeCab when its dictionary is
// installed. Elsewhere lexical classes and names are guessed from word shape: closed-class word
// lists, German capitalisation, English and Romance suffixes, and capitalised runs inside
// sentences with cues (titles, company suffixes, place words and prepositions) for names.
class SystemWordTagger final : public WordTagger {
public:
    QList<Token> tokens(const QString& text, Scheme scheme,
                        const std::optional<QString>& language = std::nullopt) const override;
};
