// Feeds arbitrary bytes to the tokenizer reader; a tokenizer it accepts encodes and decodes a
// few texts, special tokens and broken UTF-8 among them.
#include "engines/lm/BpeTokenizer.h"
#include "engines/lm/LmError.h"
#include "engines/lm/TokenTextDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const auto tokenizer = BpeTokenizer::fromJson(bytes);
        for (const QString& text : {QStringLiteral("Hello, world!  \n\n x"), QStringLiteral("中文 日本語 한국어 😀"),
                                    QStringLiteral("<|im_start|>user\nhi<|im_end|>"), QString::fromUtf8(bytes.left(200))}) {
            for (auto special : {BpeTokenizer::Special::parse, BpeTokenizer::Special::asText}) {
                const std::vector<int> ids = tokenizer->encode(text, special);
                (void)tokenizer->decode(ids);
                TokenTextDecoder decoder(tokenizer);
                for (int id : ids) (void)decoder.push(id);
                (void)decoder.push(-1);
                (void)decoder.push(tokenizer->size() + 5);
                (void)decoder.finish();
            }
        }
    } catch (const LmError&) {
    }
    return 0;
}
