#pragma once

#include "engines/lm/LmTensor.h"

#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QString>

#include <memory>

// One ".safetensors" file, mapped read-only and its tensors copied into memory: an 8-byte
// little-endian header length, a JSON header naming each tensor's type, shape and byte range,
// then the data. The file comes from the internet, so every range and size is checked against
// the file before anything reads it.
class SafetensorsFile {
public:
    struct Entry {
        LmDType dtype = LmDType::other;
        QString dtypeName;
        std::vector<qint64> shape;
        qint64 begin = 0;  // inside the data section
        qint64 end = 0;
    };
    using Header = QMap<QString, Entry>;

    // The tensors of a JSON header over a data section of `dataBytes` bytes. Throws LmError.
    static Header parseHeader(QByteArrayView json, qint64 dataBytes);
    // Opens and maps `path`. Throws LmError naming the file.
    static std::unique_ptr<SafetensorsFile> open(const QString& path);

    ~SafetensorsFile();
    SafetensorsFile(const SafetensorsFile&) = delete;
    SafetensorsFile& operator=(const SafetensorsFile&) = delete;

    QString fileName() const;
    const Header& header() const { return m_header; }
    LmTensor tensor(const QString& name, const Entry& entry) const;

private:
    SafetensorsFile() = default;
    void copyToHugePages();

    QFile m_file;
    uchar* m_map = nullptr;
    uchar* m_copy = nullptr;  // the tensors in 2 MiB pages, or null: they are read from m_map
    size_t m_copyBytes = 0;
    QHash<QString, qint64> m_placed;  // where each tensor lies in the copy
    qint64 m_dataOffset = 0;
    Header m_header;
};
