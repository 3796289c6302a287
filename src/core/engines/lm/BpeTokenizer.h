#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class BpePreTokenizer;

// A byte-level BPE tokenizer read from "tokenizer.json": vocabulary, ranked merges, added and
// special tokens, the normalizer and split pattern, and byte fallback. Immutable once built, so
// sessions on different threads share it.
class BpeTokenizer {
public:
    // Whether the texts of added special tokens ("<|im_end|>") in the input become those tokens.
    // Message texts are encoded as text, so what a user writes never acts as a control token.
    enum class Special { parse, asText };

    // Throws LmError naming what is wrong.
    static std::shared_ptr<const BpeTokenizer> fromJson(const QByteArray& json);
    ~BpeTokenizer();

    std::vector<int> encode(const QString& text, Special special = Special::parse) const;
    // The text of `ids`; a byte sequence that is not UTF-8 reads as U+FFFD.
    QString decode(const std::vector<int>& ids, bool skipSpecial = false) const;

    // The bytes `id` stands for; empty for an id without a token.
    const std::string& bytes(int id) const;
    bool isSpecial(int id) const;
    // The id of a token by its text in the file (vocabulary or added token).
    std::optional<int> id(const QString& token) const;
    // One more than the highest id.
    int size() const { return static_cast<int>(m_bytes.size()); }

private:
    struct Added {
        QString content;
        int id = 0;
        bool special = false;
        bool lstrip = false;
        bool rstrip = false;
    };
    struct Merge {
        int rank = 0;
        int result = 0;
    };

    BpeTokenizer() = default;
    void encodeText(const QString& text, std::vector<int>* out) const;
    void encodeWord(const QByteArray& word, std::vector<int>* out) const;

    std::unique_ptr<BpePreTokenizer> m_pre;
    std::unordered_map<std::string, int> m_vocab;  // token text (UTF-8) → id
    std::unordered_map<quint64, Merge> m_merges;   // left id << 32 | right id
    std::vector<std::string> m_bytes;              // id → bytes
    std::vector<bool> m_special;
    std::vector<Added> m_added;                    // longest first
    QHash<QChar, std::vector<int>> m_addedByFirst;  // first UTF-16 unit → indices into m_added
    int m_byteIds[256];                             // the token of each single byte; -1: none
    std::string m_byteText[256];                    // each byte as the vocabulary spells it
    bool m_ignoreMerges = false;
};
