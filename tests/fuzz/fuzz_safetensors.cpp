// Feeds arbitrary bytes to the weights-file reader: first as a header over a data section of
// the size the first eight bytes give, then as a whole file, touching both ends of every tensor
// it accepts (the address sanitizer catches any range outside the mapping).
#include "engines/lm/LmError.h"
#include "engines/lm/SafetensorsFile.h"

#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 8) {
        int64_t dataBytes = 0;
        std::memcpy(&dataBytes, data, 8);
        try {
            (void)SafetensorsFile::parseHeader(QByteArrayView(reinterpret_cast<const char*>(data) + 8, qsizetype(size - 8)),
                                               dataBytes & 0xFFFFFFFFFF);
        } catch (const LmError&) {
        }
    }

    static QTemporaryFile file;
    if (!file.isOpen() && !file.open()) return 0;
    file.resize(0);
    file.seek(0);
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.flush();
    try {
        const auto weights = SafetensorsFile::open(file.fileName());
        volatile unsigned sum = 0;
        for (auto it = weights->header().begin(); it != weights->header().end(); ++it) {
            const LmTensor t = weights->tensor(it.key(), it.value());
            if (t.bytes > 0) sum = sum + t.data[0] + t.data[t.bytes - 1];
        }
    } catch (const LmError&) {
    }
    return 0;
}
