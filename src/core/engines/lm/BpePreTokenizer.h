#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

// The text steps of a byte-level tokenizer before its merges: the normalizer, then the
// pre-tokenizer's splits (regular expressions in ICU syntax). Immutable; shared between threads.
class BpePreTokenizer {
public:
    // From the "normalizer" and "pre_tokenizer" members of "tokenizer.json". Throws LmError for
    // a step it does not know, or when no step maps the text to bytes.
    BpePreTokenizer(const QJsonValue& normalizer, const QJsonValue& preTokenizer);
    ~BpePreTokenizer();

    QString normalized(const QString& text) const;
    // The pieces the merges work on, each to be turned into its UTF-8 bytes. Throws LmError when
    // a split pattern runs out of time on `text`.
    QStringList split(const QString& text) const;

private:
    struct Step {
        enum class Kind { isolate, remove, prefixSpace } kind;
        std::shared_ptr<const icu::RegexPattern> pattern;
    };
    void addPreTokenizer(const QJsonValue& step);
    void addSplit(const QString& pattern, bool literal, Step::Kind kind);

    std::vector<QString::NormalizationForm> m_normalizations;
    std::vector<Step> m_steps;
    bool m_byteLevel = false;
};
