#pragma once

#include "foundation/PlivetError.h"

#include <QString>

// A keyword write that did not happen; the image file is left as it was.
class EXIFError : public PlivetError {
public:
    enum class Kind {
        cannotOpen,       // the file is not an image that can be opened; carries its path
        unsupportedType,  // opened, but of no known image type
        cannotWrite,      // the rewritten file could not be made or did not check out
    };

    static EXIFError cannotOpen(QString path) { return EXIFError(Kind::cannotOpen, std::move(path)); }
    static EXIFError unsupportedType() { return EXIFError(Kind::unsupportedType, {}); }
    static EXIFError cannotWrite() { return EXIFError(Kind::cannotWrite, {}); }

    Kind kind() const { return m_kind; }
    QString path() const { return m_path; }

    // "exif.cannotOpen" (with the path), "exif.unsupportedType", "exif.writeFailed".
    QString localizedDescription(AppLanguage lang) const override;

private:
    EXIFError(Kind kind, QString path) : m_kind(kind), m_path(std::move(path)) {}

    Kind m_kind;
    QString m_path;
};
