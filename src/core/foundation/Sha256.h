#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class CancelToken;
typedef struct evp_md_ctx_st EVP_MD_CTX;

// SHA-256 over OpenSSL's EVP interface (hardware-accelerated where the CPU has it). Files are
// streamed in 1 MiB blocks, so memory stays flat whatever their size.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(QByteArrayView bytes);
    // Streams a whole file in; false when it cannot be read (or the token was cancelled).
    bool updateFromFile(const QString& path, const CancelToken* cancel = nullptr);
    QByteArray finalize();       // 32 raw bytes; the hasher is reset afterwards
    QString finalizeHex();       // 64 lower-case hex digits

    static QByteArray hash(QByteArrayView bytes);
    static QString hex(QByteArrayView bytes);
    static std::optional<QString> fileHex(const QString& path, const CancelToken* cancel = nullptr);

    static constexpr qsizetype kBlockSize = 1 << 20;

private:
    void reset();
    EVP_MD_CTX* m_ctx = nullptr;
};
