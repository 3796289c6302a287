#pragma once

#include "l10n/AppLanguage.h"
#include "vault/VaultFile.h"
#include "window/FilePreviewChoice.h"

#include <QWidget>

#include <optional>

class ContentViewState;

// The preview of the selected file in the detail column: one of eight presentations chosen from
// the file's kind (FilePreviewChoice). The presentation is keyed by the file's cleaned path: a
// new file builds a fresh one, the same file keeps its view and what it shows. A picture file's
// 1024-pixel picture is decoded once per selection off the main thread, behind the loading panel,
// and decides whether the picture presentation applies.
class FilePreviewCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPictureMaxPixel = 1024;
    static constexpr int kPictureMaxHeight = 420;

    explicit FilePreviewCard(QWidget* parent = nullptr);
    // A card that follows the window's selected file, in the interface language.
    static FilePreviewCard* following(ContentViewState& state, QWidget* parent);

    // Shows `file` (nothing for none) in `language`.
    void setFile(const std::optional<VaultFile>& file, AppLanguage language);

    // The presentation shown; nothing while a picture is decoded or without a file.
    std::optional<FilePreviewChoice::Presentation> presentation() const { return m_presentation; }
    // The preview widget itself (inside its frame for the framed ones).
    QWidget* presentationView() const { return m_view; }
    QString currentPath() const { return m_path; }

signals:
    // A presentation was chosen and built.
    void presented();

private:
    void present(FilePreviewChoice::Presentation presentation, const QImage& picture);
    void replace(QWidget* widget);

    std::optional<VaultFile> m_file;
    AppLanguage m_language = AppLanguage::en;
    QString m_path;
    std::optional<FilePreviewChoice::Presentation> m_presentation;
    QWidget* m_shown = nullptr;
    QWidget* m_view = nullptr;
    quint64 m_generation = 0;
};
