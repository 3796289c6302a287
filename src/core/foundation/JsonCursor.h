#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

// The steps shared by the one-pass readers of the files this program writes as JSON: a position in
// the bytes and the lexical pieces every such reader takes. What a reader accepts beyond these (escapes,
// which code points, which numbers) stays its own.
class JsonCursor {
protected:
    JsonCursor(const char* begin, const char* end) : m_p(begin), m_end(end) {}

    void space()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
    }

    bool take(char c)
    {
        if (m_p == m_end || *m_p != c) return false;
        ++m_p;
        return true;
    }

    bool colon()
    {
        space();
        if (!take(':')) return false;
        space();
        return true;
    }

    bool literal(std::string_view word)
    {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word) return false;
        m_p += word.size();
        return true;
    }

    // One well-formed UTF-8 sequence at the position, stepped over, its code point in `cp`; the
    // position stays where it was when the bytes are not one.
    bool utf8Sequence(char32_t& cp)
    {
        const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(m_p[i]); };
        const unsigned char lead = byte(0);
        int length = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return false;
        }
        if (m_end - m_p < length) return false;
        for (int i = 1; i < length; ++i) {
            if ((byte(i) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (byte(i) & 0x3F);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        m_p += length;
        return true;
    }

    // A string's bytes as text; `ascii` when every byte is below 0x80.
    static QString decoded(std::string_view bytes, bool ascii)
    {
        const auto size = static_cast<qsizetype>(bytes.size());
        return ascii ? QString::fromLatin1(bytes.data(), size) : QString::fromUtf8(bytes.data(), size);
    }

    const char* m_p;
    const char* const m_end;
};
