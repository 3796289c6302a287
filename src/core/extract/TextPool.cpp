#include "extract/TextPool.h"

#include "extract/DocumentExtractor.h"
#include "foundation/Text.h"

TextPool::TextPool(QString separator, qsizetype keepAtLeast)
    : m_separator(std::move(separator)), m_keepAtLeast(keepAtLeast)
{
}

bool TextPool::isFull() const { return m_texts.size() >= m_keepAtLeast && m_characters > DocumentExtractor::kTextCap; }

bool TextPool::add(const QString& text)
{
    if (isFull()) return false;
    if (m_characters > DocumentExtractor::kTextCap) {
        // Past the cap the exact count no longer matters.
        m_characters += text.size();
    } else if (m_texts.isEmpty()) {
        m_characters = Text::graphemeCount(text);
    } else {
        // Appending can change only the last character before the join: count from there.
        const QString tail = Text::graphemeSuffix(m_texts.last(), 1);
        m_characters += Text::graphemeCount(tail + m_separator + text) - 1;
    }
    m_texts.append(text);
    return true;
}

void TextPool::add(const QStringList& texts)
{
    for (const QString& text : texts)
        if (!add(text)) return;
}
