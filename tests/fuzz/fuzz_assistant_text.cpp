// Feeds arbitrary text to the readers of model replies and note texts: the number check (the
// input split into an answer and its source at the first NUL byte) and the money parser. Every
// snippet must hold whole characters only; every amount must start where it says.
#include "assistant/GroundingVerifier.h"
#include "assistant/MoneyParser.h"
#include "foundation/Text.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool hasLoneSurrogate(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        else if (s.at(i).isSurrogate())
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = bytes.indexOf('\0');
    const QString answer = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString corpus = split < 0 ? answer : QString::fromUtf8(bytes.mid(split + 1));

    const GroundingVerifier::Report report = GroundingVerifier::verify(answer, corpus);
    if (report.unverified.size() > 8) std::abort();
    for (const QString& snippet : report.unverified) {
        if (snippet.isEmpty() || hasLoneSurrogate(snippet)) std::abort();
        if (Text::graphemeCount(snippet) > 61) std::abort();
    }

    qsizetype last = -1;
    for (const MoneyAmount& amount : MoneyParser::parse(answer)) {
        if (amount.location < last || !std::isfinite(amount.value) || amount.value < 0) std::abort();
        if (!QStringView(answer).sliced(amount.location).startsWith(amount.raw)) std::abort();
        last = amount.location;
    }
    return 0;
}
