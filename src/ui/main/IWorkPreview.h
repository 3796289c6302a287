#pragma once

#include "main/PreviewPanelHost.h"

#include "l10n/AppLanguage.h"

#include <QImage>

#include <optional>

class PrivateTempFolder;

// A Pages, Numbers or Keynote document shown by the rendering it carries: its preview PDF in the
// PDF view, else its preview picture, else the document preview. A small spinner stands in while
// the document is searched off the main thread.
class IWorkPreview : public PreviewPanelHost {
    Q_OBJECT
public:
    enum class State { searching, pdf, picture, fellBack };

    // What one search finds: at most one of the two; `fellBack` exactly when neither.
    struct Found {
        std::optional<QString> pdfPath;
        QImage image;
        bool fellBack = true;
    };
    // Reads the document's preview PDF and writes a copy of it into `folder` (under a new name on
    // every search), else decodes its preview picture. Blocks on the disk and on unzip.
    static Found search(const QString& path, PrivateTempFolder& folder);
    // The same into the one private folder of this run, removed with its copies when the program
    // exits, and made again by a later search when it could not be made.
    static Found search(const QString& path);

    IWorkPreview(const QString& url, AppLanguage language, QWidget* parent = nullptr);

    void setUrl(const QString& url);
    QString currentPath() const { return m_path; }
    State state() const { return m_state; }
    std::optional<QString> pdfPath() const { return m_pdfPath; }

signals:
    void settled();

private:
    void load();

    QString m_path;
    AppLanguage m_language;
    State m_state = State::searching;
    std::optional<QString> m_pdfPath;
    quint64 m_generation = 0;
};
