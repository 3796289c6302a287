/*
 * Recognises language from a bounded prefix; if its first 4000 graphemes are blank, later text is
 * ignored.
 */
#include "tagging/Tag.h"

#include "foundation/Text.h"
#include "platform/LanguageRecognizer.h"

namespace Tag {

std::optional<QString> detectLanguage(const QString& text)
{
    const QString head = Text::graphemePrefix(text, 4000);
    if (Text::isBlank(head)) return std::nullopt;
    return LanguageRecognizer::dominantLanguage(head);  // the untrimmed prefix
}

}  // namespace Tag
