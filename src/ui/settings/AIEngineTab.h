#pragma once

#include "engines/CloudSettingsDraft.h"
#include "l10n/AppLanguage.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class CapsuleButton;
class LocalEngineSection;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class SegmentedControl;

// The settings window's AI Engine tab: which engine answers, written at once; under "local" the
// local engine section; under "cloud" the provider chips, key, model, address and hint over a
// CloudSettingsDraft; and the draft's status line under either. Texts from the network (status,
// model ids) are shown as plain text.
class AIEngineTab : public QWidget {
    Q_OBJECT
public:
    using LinkOpener = std::function<void(const QUrl&)>;

    static constexpr int kChipMinWidth = 118;
    static constexpr int kChipSpacing = 8;

    AIEngineTab(std::shared_ptr<CloudSettingsDraft> draft, AppLanguage lang, QWidget* parent = nullptr);

    // How key pages and download pages open; the desktop's browser unless replaced. Key pages
    // open only over https.
    void setLinkOpener(LinkOpener opener);

    // The stored engine choice as this tab shows it ("cloud" when none is stored).
    QString engineRaw() const { return m_engineRaw; }

    QLabel* hintText() const { return m_llmHint; }
    SegmentedControl* enginePicker() const { return m_engine; }
    LocalEngineSection* localSection() const { return m_local; }
    QWidget* cloudBlocks() const { return m_cloud; }
    // One chip per preset, then the custom chip.
    const QList<CapsuleButton*>& chips() const { return m_chips; }
    QLineEdit* keyField() const { return m_key; }
    QToolButton* keyPageLink() const { return m_keyPage; }
    QToolButton* refreshButton() const { return m_refresh; }
    QLineEdit* customModelField() const { return m_customModel; }
    QWidget* loadingRow() const { return m_loading; }
    QComboBox* modelPicker() const { return m_picker; }
    QWidget* freeModelBlock() const { return m_freeBlock; }
    QLineEdit* freeModelField() const { return m_freeModel; }
    QLineEdit* urlField() const { return m_url; }
    QLabel* addressHint() const { return m_addressHint; }
    QLabel* statusText() const { return m_status; }

private:
    void build();
    QWidget* buildChipGrid();
    // A caption over a text field in the program's field style.
    QWidget* fieldBlock(const char* captionKey, QLineEdit*& field);
    QWidget* buildKeyField();
    QWidget* buildModelBlock();
    QWidget* buildURLField();
    void chooseEngine(int index);
    void sync();
    void syncChips();
    void syncModelBlock();
    static void follow(QLineEdit* field, const QString& value);

    std::shared_ptr<CloudSettingsDraft> m_draft;
    AppLanguage m_lang;
    QString m_engineRaw;
    LinkOpener m_opener;

    QLabel* m_llmHint = nullptr;
    SegmentedControl* m_engine = nullptr;
    LocalEngineSection* m_local = nullptr;
    QWidget* m_cloud = nullptr;
    QList<CapsuleButton*> m_chips;
    QLineEdit* m_key = nullptr;
    QToolButton* m_keyPage = nullptr;
    QToolButton* m_refresh = nullptr;
    QLineEdit* m_customModel = nullptr;
    QWidget* m_loading = nullptr;
    QComboBox* m_picker = nullptr;
    QStringList m_pickerItems;
    QWidget* m_freeBlock = nullptr;
    QLineEdit* m_freeModel = nullptr;
    QLineEdit* m_url = nullptr;
    QLabel* m_addressHint = nullptr;
    QLabel* m_status = nullptr;
};
