#pragma once

#include "main/PreviewPanelHost.h"

#include "l10n/AppLanguage.h"

// A stored file shown as text, read by the text loader off the main thread. `treatAsText` is
// true when the file is text by its kind; otherwise it must pass the loader's binary test, and a
// failure reads as "cannot be previewed" rather than "cannot read this text".
class TextFilePreview : public PreviewPanelHost {
    Q_OBJECT
public:
    enum class State { loading, text, empty, failed };

    TextFilePreview(const QString& url, AppLanguage language, bool treatAsText, QWidget* parent = nullptr);

    // Loads `url` afresh only when its cleaned path differs from the one shown.
    void setUrl(const QString& url);
    QString currentPath() const { return m_path; }
    State state() const { return m_state; }
    bool isTruncated() const { return m_truncated; }

    // The files shown in a fixed-width font, by their lower-cased extension.
    static bool isMonospaced(const QString& path);

signals:
    // The load ended and its panel is shown.
    void settled();

private:
    void load();

    QString m_path;
    AppLanguage m_language;
    bool m_treatAsText;
    State m_state = State::loading;
    bool m_truncated = false;
    quint64 m_generation = 0;
};
