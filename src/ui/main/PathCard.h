#pragma once

#include "l10n/AppLanguage.h"
#include "main/DetailCard.h"

#include <functional>

class QPushButton;
class WrappingText;
struct EXIFInfo;
struct VaultFile;

// The selected file's name, where its stored copy and note lie, its size and, for pictures,
// camera, capture time and pixel size; with buttons that open the copy and show it in the file
// browser.
class PathCard : public DetailCard {
    Q_OBJECT
public:
    PathCard(AppLanguage lang, std::function<void()> onOpen, std::function<void()> onReveal, QWidget* parent = nullptr);

    void setFile(const VaultFile& file, const EXIFInfo& exif);

    WrappingText* name() const { return m_name; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* revealButton() const { return m_reveal; }
    // The caption-and-value rows, in order.
    QList<QWidget*> rows() const { return m_rows; }

private:
    AppLanguage m_lang;
    QPushButton* m_open;
    QPushButton* m_reveal;
    WrappingText* m_name;
    QList<QWidget*> m_rows;
};
