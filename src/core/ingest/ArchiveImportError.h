#pragma once

#include "foundation/PlivetError.h"

#include <QString>

// A batch import that ended early; nothing of it is registered.
class ArchiveImportError : public PlivetError {
public:
    enum class Kind {
        extractFailed,  // the archive could not be unpacked, or the folder not copied; its name
        traversal,      // an entry leads outside its staging folder; the entry's path
        tooLarge,       // the archive unpacks to more than the import allows; its name
    };

    static ArchiveImportError extractFailed(QString name) { return {Kind::extractFailed, std::move(name)}; }
    static ArchiveImportError traversal(QString path) { return {Kind::traversal, std::move(path)}; }
    static ArchiveImportError tooLarge(QString name) { return {Kind::tooLarge, std::move(name)}; }

    Kind kind() const { return m_kind; }
    // The source's name or the entry's path, as above.
    const QString& subject() const { return m_subject; }

    // extractFailed: GuideCopy::archiveExtractFailed; traversal: "Archive path traversal
    // blocked: <path>" in every language.
    QString localizedDescription(AppLanguage lang) const override;

private:
    ArchiveImportError(Kind kind, QString subject) : m_kind(kind), m_subject(std::move(subject)) {}

    Kind m_kind;
    QString m_subject;
};
