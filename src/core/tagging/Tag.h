#pragma once

#include <QString>

#include <optional>

// Tag-level text facts shared by the tagger, the lexicon and the vault store.
namespace Tag {

// The dominant language code of the first 4000 characters of the text ("en", "zh-Hans" …);
// nothing for a blank text or when no language is recognised.
std::optional<QString> detectLanguage(const QString& text);

}  // namespace Tag
