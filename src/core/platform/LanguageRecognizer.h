#pragma once

#include <QList>
#include <QString>

#include <optional>

// Names the language of a text with the codes the rest of the program uses: two-letter codes
// ("en", "ja", "ko", "de" …) and "zh-Hans" / "zh-Hant" for the two Chinese scripts. The script
// decides first: Hangul is Korean, kana is Japanese, Han alone is Chinese, whose script is told by
// a Traditional/Simplified round trip. Other text goes to CLD2, which is weak below about twenty
// characters. Stateless; any thread.
namespace LanguageRecognizer {

struct Hypothesis {
    QString code;
    double probability = 0;  // 0…1
    bool operator==(const Hypothesis&) const = default;
};

// The dominant language of the text, or nothing when it holds no letters or none is recognised.
std::optional<QString> dominantLanguage(const QString& text);
// The likeliest languages, best first, at most `maxCount`: CLD2's top three with their shares of
// the text; a text the script decided gives that one language.
QList<Hypothesis> hypotheses(const QString& text, int maxCount = 3);

// Which Chinese script a Han text is written in: "zh-Hant" when it holds at least as many
// characters that only Traditional writing uses as Simplified-only ones (and some), else "zh-Hans".
QString chineseScript(const QString& text);

}  // namespace LanguageRecognizer
