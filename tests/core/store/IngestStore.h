#pragma once

// A store for the import tests: files dropped from a folder outside the workspace, an alert
// that records what it was asked to show, and services whose keyword write can hold the
// placement of an image at a known point.
#include "TagStore.h"

#include "Fixtures.h"
#include "engines/AIServiceManager.h"
#include "engines/LLMSettingsStore.h"
#include "vault/NoticeAlert.h"

#include <QCoro/QCoroTask>

#include <QSemaphore>

#include <atomic>

class RecordingAlert : public NoticeAlert {
public:
    void showAlert(const Texts& texts) override { shown.append(texts); }
    QList<Texts> shown;
};

inline bool operator==(const NoticeAlert::Texts& a, const NoticeAlert::Texts& b)
{
    return a.title == b.title && a.notice == b.notice && a.dismiss == b.dismiss;
}

class HoldingServices : public TagServices {
public:
    void writeKeywords(const QStringList& tags, const QString& imagePath) const override
    {
        TagServices::writeKeywords(tags, imagePath);
        ++keywordCalls;
        if (holdKeywords.exchange(false)) m_placement.hold();
    }
    // Waits until a placement sits in the held keyword write.
    bool waitUntilHeld() { return m_placement.waitUntilHeld(); }
    void release() { m_placement.release(); }
    bool placementOverran() const { return m_placement.overran(); }

    mutable std::atomic<bool> holdKeywords{false};
    mutable std::atomic<int> keywordCalls{0};

private:
    HeldStep m_placement;
};

class IngestTest : public TagStoreTest {
protected:
    IngestTest() { services = holding; }

    void SetUp() override
    {
        TagStoreTest::SetUp();
        LLMSettingsStore::resetShared();
    }
    void TearDown() override
    {
        if (HasFailure()) holding->release();
        EXPECT_FALSE(holding->placementOverran());
        LLMSettingsStore::resetShared();
        TagStoreTest::TearDown();
    }

    VaultManager& openStore(const QList<VaultFile>& files = {})
    {
        open(files);
        vm->setNoticeAlert(alert);
        return *vm;
    }

    // A file outside the workspace, as the user drops it.
    QString dropped(const QString& name, const QByteArray& bytes) const
    {
        const QString path = home.file(QStringLiteral("drop/") + name);
        EXPECT_TRUE(Fixtures::writeFile(path, bytes)) << name.toStdString();
        return path;
    }
    // A JPEG outside the workspace whose keywords the analysis turns into tags.
    QString droppedPhoto(const QString& name, const QStringList& keywords = {}) const
    {
        const QString path = home.file(QStringLiteral("drop/") + name);
        Fixtures::ImageMeta meta;
        meta.keywords = keywords;
        EXPECT_TRUE(Fixtures::makeJpeg(path, 80, 60, meta)) << name.toStdString();
        return path;
    }

    void ingest(const QStringList& urls) { QCoro::waitFor(vm->ingest(urls)); }
    int registered(const QList<ArchiveImporter::Finding>& findings) { return QCoro::waitFor(vm->registerExtractedFiles(findings)); }

    // The record whose stored name is "<8 hash digits>_<name>".
    std::optional<VaultFile> storedAs(const QString& name) const
    {
        for (const VaultFile& f : vm->files()) {
            if (f.filename.size() == name.size() + 9 && f.filename.mid(9) == name) return f;
        }
        return std::nullopt;
    }
    QStringList storedNames() const
    {
        QStringList out;
        for (const VaultFile& f : vm->files()) out.append(f.filename.size() > 9 ? f.filename.mid(9) : f.filename);
        return out;
    }

    static QString thisMonth()
    {
        const QDate today = QDate::currentDate();
        return QString::asprintf("vault/%04d/%02d", today.year(), today.month());
    }

    std::shared_ptr<HoldingServices> holding = std::make_shared<HoldingServices>();
    std::shared_ptr<RecordingAlert> alert = std::make_shared<RecordingAlert>();
};
