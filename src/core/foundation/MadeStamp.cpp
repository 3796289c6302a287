#include "foundation/MadeStamp.h"

#include <QFile>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace MadeStamp {

namespace {

const char kName[] = "user.plivet.made";
// The inputs' digest, then what was made; far below what any file system allows.
constexpr qsizetype kDigest = StampHash::kSize;
constexpr qsizetype kLargest = 3 * 1024;

}  // namespace

constexpr qsizetype kBlock = 64 * 1024;

Inputs::Inputs(const char* maker)
{
    m_block.reserve(kBlock);
    add(QString::fromLatin1(maker));
}

void Inputs::append(const char* data, qsizetype size)
{
    if (m_block.size() + size > kBlock) {
        m_hash.update(m_block);
        m_block.resize(0);
    }
    if (size > kBlock) m_hash.update(QByteArrayView(data, size));
    else m_block.append(data, size);
}

void Inputs::add(const QString& text)
{
    // Length first, so that no two lists of texts feed the same bytes.
    add(qint64(text.size()));
    append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(char16_t)));
}

void Inputs::add(qint64 number) { append(reinterpret_cast<const char*>(&number), sizeof number); }

QByteArray Inputs::digest()
{
    m_hash.update(m_block);
    m_block.resize(0);
    return m_hash.finalize();
}

bool keep(const QString& path, const QByteArray& inputs, const QByteArray& made)
{
    if (inputs.size() != kDigest || made.size() > kLargest - kDigest) return false;
    const QByteArray value = inputs + made;
    const QByteArray name = QFile::encodeName(path);
    // Left as it is when it says so already: setting it again would change the file's status time.
    char present[kLargest];
    const ssize_t n = ::getxattr(name.constData(), kName, present, sizeof present);
    if (n == value.size() && std::memcmp(present, value.constData(), std::size_t(n)) == 0) return true;
    return ::setxattr(name.constData(), kName, value.constData(), std::size_t(value.size()), 0) == 0;
}

std::optional<QByteArray> made(const QString& path, const QByteArray& inputs)
{
    char value[kLargest];
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), kName, value, sizeof value);
    if (n < kDigest || QByteArrayView(value, kDigest) != QByteArrayView(inputs)) return std::nullopt;
    return QByteArray(value + kDigest, n - kDigest);
}

}  // namespace MadeStamp
