#include "foundation/Sha256.h"

#include "foundation/AtomicFile.h"
#include "foundation/CancelToken.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/opensslv.h>

namespace {

// The implementation looked up once. Named by EVP_sha256(), OpenSSL 3 looks it up again at every
// start of a digest, under a lock all threads take: hashing many small files on the pool then
// spends its time waiting for it.
const EVP_MD* sha256Method()
{
#if OPENSSL_VERSION_MAJOR >= 3
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);  // kept for the process
    if (fetched) return fetched;
#endif
    return EVP_sha256();
}

}  // namespace

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new()) { reset(); }

Sha256::~Sha256() { EVP_MD_CTX_free(m_ctx); }

void Sha256::reset() { EVP_DigestInit_ex(m_ctx, sha256Method(), nullptr); }

void Sha256::update(QByteArrayView bytes)
{
    if (!bytes.isEmpty()) EVP_DigestUpdate(m_ctx, bytes.data(), static_cast<size_t>(bytes.size()));
}

bool Sha256::updateFromFile(const QString& path, const CancelToken* cancel)
{
    // A pipe or a device among the files would hold the hash (and every ingest after it) for ever.
    QFile file;
    if (!AtomicFile::openRegular(file, path)) return false;
    QByteArray buffer(kBlockSize, Qt::Uninitialized);
    for (;;) {
        if (cancel && cancel->isCancelled()) return false;
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) break;
        EVP_DigestUpdate(m_ctx, buffer.constData(), static_cast<size_t>(n));
    }
    return true;
}

QByteArray Sha256::finalize()
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    EVP_DigestFinal_ex(m_ctx, reinterpret_cast<unsigned char*>(out.data()), &len);
    out.resize(static_cast<qsizetype>(len));
    reset();
    return out;
}

QString Sha256::finalizeHex() { return QString::fromLatin1(finalize().toHex()); }

QByteArray Sha256::hash(QByteArrayView bytes)
{
    Sha256 h;
    h.update(bytes);
    return h.finalize();
}

QString Sha256::hex(QByteArrayView bytes) { return QString::fromLatin1(hash(bytes).toHex()); }

std::optional<QString> Sha256::fileHex(const QString& path, const CancelToken* cancel)
{
    Sha256 h;
    if (!h.updateFromFile(path, cancel)) return std::nullopt;
    return h.finalizeHex();
}
