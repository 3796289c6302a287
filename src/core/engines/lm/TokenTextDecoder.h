#pragma once

#include <QString>

#include <memory>
#include <string>

class BpeTokenizer;

// Turns generated tokens into text as they come, handing out whole characters only: a character
// whose UTF-8 bytes are spread over several tokens waits for its last byte. Special tokens give
// no text.
class TokenTextDecoder {
public:
    explicit TokenTextDecoder(std::shared_ptr<const BpeTokenizer> tokenizer);

    // The characters completed by `id` (often empty).
    QString push(int id);
    // What is left at the end; an unfinished character reads as U+FFFD.
    QString finish();

private:
    std::shared_ptr<const BpeTokenizer> m_tokenizer;
    std::string m_pending;
};
