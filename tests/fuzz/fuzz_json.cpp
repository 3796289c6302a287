// Feeds arbitrary bytes to the strict JSON readers and writes back whatever parses.
#include "foundation/Json.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto o = Json::parseObject(bytes)) {
        (void)Json::write(Json::fromQt(*o), Json::Format::Pretty, Json::Keys::Sorted);
        (void)Json::stringList(*o, QStringLiteral("tags"));
    }
    if (const auto a = Json::parseArray(bytes)) (void)Json::write(Json::fromQt(*a), Json::Format::Compact);
    return 0;
}
