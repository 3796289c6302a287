#include "engines/lm/TokenTextDecoder.h"

#include "engines/lm/BpeTokenizer.h"

namespace {

// The length of the sequence a UTF-8 lead byte starts; 0 for a byte that cannot lead one.
int sequenceLength(unsigned char b)
{
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// Where the unfinished character at the end of `bytes` starts (bytes.size() when there is none).
// Only a lead byte followed by fewer continuation bytes than it needs counts as unfinished.
size_t unfinishedTail(const std::string& bytes)
{
    const size_t n = bytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(bytes[n - back]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const int need = sequenceLength(b);
        return need > static_cast<int>(back) ? n - back : n;
    }
    return n;
}

}  // namespace

TokenTextDecoder::TokenTextDecoder(std::shared_ptr<const BpeTokenizer> tokenizer) : m_tokenizer(std::move(tokenizer)) {}

QString TokenTextDecoder::push(int id)
{
    if (m_tokenizer->isSpecial(id)) return {};
    m_pending += m_tokenizer->bytes(id);
    const size_t cut = unfinishedTail(m_pending);
    const QString text = QString::fromUtf8(m_pending.data(), static_cast<qsizetype>(cut));
    m_pending.erase(0, cut);
    return text;
}

QString TokenTextDecoder::finish()
{
    const QString text = QString::fromUtf8(m_pending.data(), static_cast<qsizetype>(m_pending.size()));
    m_pending.clear();
    return text;
}
