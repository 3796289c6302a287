#pragma once

#include "platform/WordTagger.h"

#include <QList>
#include <QMap>
#include <QString>

#include <mutex>
#include <optional>

// A word tagger with known answers: words are the runs between blanks and ASCII punctuation; each
// gets its tag from the tables, else the defaults. It records the languages it was asked for.
class FakeWordTagger : public WordTagger {
public:
    QMap<QString, Tag> lexical;  // by exact word
    QMap<QString, Tag> names;
    Tag defaultLexical = Tag::noun;
    Tag defaultName = Tag::otherWord;

    FakeWordTagger() = default;
    // Copies the answers, not the recorded calls.
    FakeWordTagger(const FakeWordTagger& other)
        : WordTagger(), lexical(other.lexical), names(other.names), defaultLexical(other.defaultLexical),
          defaultName(other.defaultName)
    {
    }

    QList<Token> tokens(const QString& text, Scheme scheme, const std::optional<QString>& language) const override
    {
        {
            std::lock_guard guard(m_lock);
            m_calls.append({scheme, language});
        }
        QList<Token> out;
        qsizetype start = -1;
        const auto flush = [&](qsizetype end) {
            if (start < 0) return;
            Token t;
            t.text = text.mid(start, end - start);
            t.start = start;
            t.length = end - start;
            t.tag = scheme == Scheme::lexicalClass ? lexical.value(t.text, defaultLexical) : names.value(t.text, defaultName);
            out.append(t);
            start = -1;
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const bool separator = c.isSpace() || (c.unicode() < 0x80 && c.isPunct());
            if (separator) flush(i);
            else if (start < 0) start = i;
        }
        flush(text.size());
        return out;
    }

    struct Call {
        Scheme scheme;
        std::optional<QString> language;
    };
    QList<Call> calls() const
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }

private:
    mutable std::mutex m_lock;
    mutable QList<Call> m_calls;
};
