#pragma once

#include "l10n/AppLanguage.h"
#include "vault/VaultFile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class PlivetLexicon;

// What the vault store asks of the import, extraction, image-metadata and label-translation
// services. The store and its scan call these and nothing else of those subsystems, so a
// workspace can be scanned with stand-ins and the real services plug in in one place. Declared
// here, beside the scan that takes it; the standard services (the default bodies and standard())
// are defined in store/VaultServices.cpp, above the modules they call.
class VaultServices {
public:
    // What tidying the loose originals of a workspace did.
    struct Consolidation {
        int moved = 0;
        QHash<QString, QStringList> folderTags;  // lower-cased content hash -> tags from folder names
        QHash<QString, QString> hostedPaths;     // lower-cased content hash -> stored path it went to
        std::optional<QString> failure;          // the first original that could not be tidied, with its path
    };

    virtual ~VaultServices() = default;

    // Called off the main thread, from the rescan's background task; must be thread-safe.
    // Moves loose originals into the month folders; first step of every rescan.
    virtual Consolidation consolidate(const QString& root) const;
    // The text of a stored document (at most 60000 characters), for a note that must be recreated.
    virtual QString extractText(const QString& path) const;
    // Writes the tags as the image's keywords; failures are the service's own.
    virtual void writeKeywords(const QStringList& tags, const QString& imagePath) const;
    // Queues English image labels for translation into `language`, for the given files.
    virtual void enqueueVisionTerms(const QStringList& terms, AppLanguage language, const QList<qint64>& fileIds) const;

    // Called on the main thread. Rewrites "label/index.json" and the per-tag pages.
    virtual void rewriteLabelIndex(const QString& root, const QList<VaultFile>& files, const PlivetLexicon* lexicon) const;

    static std::shared_ptr<VaultServices> standard();
};
