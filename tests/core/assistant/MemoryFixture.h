#pragma once

#include "extract/DocumentExtractor.h"
#include "foundation/AtomicFile.h"
#include "vault/CompanionNote.h"
#include "vault/VaultFile.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include "Fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

// A workspace on disk with stored files under "vault/2024/05" and their companion notes under
// "workplace", and the catalog records that name them.
class MemoryFixture {
public:
    explicit MemoryFixture(QString root) : m_root(std::move(root)) { QDir().mkpath(m_root); }

    const QString& root() const { return m_root; }
    QList<VaultFile>& files() { return m_files; }
    QString path(const QString& relative) const { return VaultPaths::join(m_root, relative); }

    // A document "<hash8>_<name>" with a note holding `body` under the usual front matter.
    VaultFile document(qint64 id, const QString& name, const QStringList& tags, const QString& body)
    {
        const VaultFile f = record(id, name, tags);
        Fixtures::writeFile(f.physicalURL, QByteArrayLiteral("stored bytes of ") + name.toUtf8());
        writeNote(f, body);
        return f;
    }
    // A file stored with `bytes` and its note written as import writes it, from what the
    // extractor reads in the file.
    VaultFile imported(qint64 id, const QString& name, const QStringList& tags, const QByteArray& bytes)
    {
        const VaultFile f = record(id, name, tags);
        Fixtures::writeFile(f.physicalURL, bytes);
        VaultScanner::persistBinding(m_root, f.id, f.filename, f.filePath, f.tags,
                                     DocumentExtractor::extract(f.physicalURL).text);
        return f;
    }
    // A JPEG with a capture time and camera in its metadata.
    VaultFile picture(qint64 id, const QString& name, const QStringList& tags, const QString& body,
                      const QString& captured, const QString& make, const QString& model)
    {
        const VaultFile f = record(id, name, tags);
        Fixtures::ImageMeta meta;
        if (!captured.isEmpty()) meta.exif.insert(QStringLiteral("Exif.Photo.DateTimeOriginal"), captured);
        if (!make.isEmpty()) meta.exif.insert(QStringLiteral("Exif.Image.Make"), make);
        if (!model.isEmpty()) meta.exif.insert(QStringLiteral("Exif.Image.Model"), model);
        QDir().mkpath(QFileInfo(f.physicalURL).absolutePath());
        Fixtures::makeJpeg(f.physicalURL, 8, 8, meta);
        writeNote(f, body);
        return f;
    }
    // Written as the store writes notes: a new file renamed over the old one.
    void writeNote(const VaultFile& f, const QString& body) const
    {
        AtomicFile::write(path(f.markdownPath), CompanionNote::noteText(f.id, f.filename, f.filePath, f.tags, body).toUtf8());
    }

private:
    VaultFile record(qint64 id, const QString& name, const QStringList& tags)
    {
        const QString hash = QStringLiteral("%1").arg(quint32(id) * 2654435761u, 8, 16, QLatin1Char('0'));
        const QString stored = QStringLiteral("vault/2024/05/") + hash + QLatin1Char('_') + name;
        VaultFile f = VaultFile::located(id, path(stored), stored, VaultPaths::markdownRelative(id, hash + u'_' + name));
        f.tags = tags;
        QDir().mkpath(QFileInfo(f.physicalURL).absolutePath());
        QDir().mkpath(QFileInfo(path(f.markdownPath)).absolutePath());
        m_files.append(f);
        return f;
    }

    QString m_root;
    QList<VaultFile> m_files;
};
