#pragma once

#include "citations/Reference.h"
#include "citations/ReferenceKit.h"
#include "l10n/AppLanguage.h"
#include "vault/VaultFile.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The reference card without its widgets: the record of one file (saved, else detected), the
// chosen style and what the card confirms. The record is loaded on the pool; everything else
// runs on the main thread.
class ReferenceCardModel : public QObject {
    Q_OBJECT
public:
    // The record of a file: the saved one, else detected. Runs on the pool.
    using Loader = std::function<Reference(const VaultFile& file, const QString& workspaceRoot)>;
    static constexpr int kCopiedMs = 1600;

    explicit ReferenceCardModel(QObject* parent = nullptr);
    ~ReferenceCardModel() override;

    // The host's inputs. A new file id (or the first file) starts a load; the record on screen
    // stays until it lands.
    void setFile(const VaultFile& file, const QString& workspaceRoot, AppLanguage lang);
    const VaultFile& file() const { return m_file; }
    AppLanguage language() const { return m_language; }

    const std::optional<Reference>& reference() const { return m_reference; }
    ReferenceKit::Style style() const { return m_style; }
    void setStyle(ReferenceKit::Style style);
    bool showEditor() const { return m_showEditor; }
    void setShowEditor(bool shown);
    bool copied() const { return m_copied; }
    int savedTick() const { return m_savedTick; }
    const std::optional<QString>& noteMessage() const { return m_noteMessage; }
    bool isLoading() const { return m_loading; }

    // The record in the chosen style (GB/T 7714 numbered 1); empty while there is none.
    QString rendering() const;
    // "All fields found", or the missing fields' labels in the gaps sentence.
    QString gapsText() const;
    // The labels in the language, joined with "、".
    static QString gapLabels(const QList<ReferenceField>& fields, AppLanguage lang);

    // The field as the editor shows it; empty while there is no record.
    QString fieldText(ReferenceField field) const;
    // Changes the card's record only: authors are split, the others kept as typed.
    void setFieldText(ReferenceField field, const QString& text);

    void load();
    void copy();
    void save();
    void redetect();
    void writeNote();

    // Replaces the store-or-detect loader (tests hold a detection back with it).
    void setLoader(Loader loader) { m_loader = std::move(loader); }

signals:
    void changed();
    // A load put a new record in place: editors take its fields.
    void referenceReplaced();

private:
    void setNoteMessage(const QString& text);

    VaultFile m_file;
    QString m_root;
    AppLanguage m_language = AppLanguage::en;
    bool m_hasFile = false;
    std::optional<Reference> m_reference;
    ReferenceKit::Style m_style = ReferenceKit::Style::gb7714;
    bool m_showEditor = false;
    bool m_copied = false;
    int m_savedTick = 0;
    std::optional<QString> m_noteMessage;
    bool m_loading = false;
    quint64 m_loadGeneration = 0;
    Loader m_loader;
};
