// The store's shortcuts change how fast it works, never what it finds: the same drop of files,
// ingested and rescanned with all of them, with each one off and with none, leaves the same
// catalog, the same files byte for byte and the same label terms queued in the same order.
#include "IngestStore.h"
#include "SampleFaces.h"

#include "foundation/Shortcuts.h"
#include "vault/FileStates.h"
#include "vault/ScanMemo.h"
#include "vault/ScanSurvey.h"

#include <QDirIterator>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <ostream>

namespace {

// The standard services, except that label terms are recorded instead of sent for translation.
class RecordedQueueServices : public VaultServices {
public:
    void enqueueVisionTerms(const QStringList& terms, AppLanguage, const QList<qint64>& fileIds) const override
    {
        QMutexLocker lock(&m_mutex);
        queued.append({terms, fileIds});
    }
    mutable QList<QPair<QStringList, QList<qint64>>> queued;

private:
    mutable QMutex m_mutex;
};

// What the last scan read, as if it had been read long after: each reading taken at least 50 ms
// after the file's last change (well past a tick of the kernel's coarse clock, so any later change
// shows in the time stamps) is made old enough for the next scan to trust.
void settleReadings(const QString& root)
{
    const std::shared_ptr<const ScanMemo::Memo> last = ScanMemo::last(root);
    if (!last) return;
    auto settled = std::make_shared<ScanMemo::Memo>(*last);
    const auto settle = [](auto& reading) {
        const qint64 changed = std::max(reading.identity.modifiedNs, reading.identity.changedNs);
        if (changed < reading.readAtNs - 50'000'000) reading.readAtNs = changed + ScanMemo::kRacyMarginNs + 1;
    };
    if (settled->catalog) settle(*settled->catalog);
    for (auto& r : settled->notes) settle(r);
    for (auto& r : settled->archives) settle(r);
    if (settled->whole) {
        auto whole = std::make_shared<ScanMemo::Whole>(*settled->whole);
        const auto settleAt = [](const auto& identities, qint64& readAt) {
            for (const std::optional<ScanMemo::FileIdentity>& identity : identities) {
                if (identity && std::max(identity->modifiedNs, identity->changedNs) >= readAt - 50'000'000) return;
            }
            readAt += ScanMemo::kRacyMarginNs + 1;
        };
        for (auto& w : whole->survey.walks) {
            std::vector<std::optional<ScanMemo::FileIdentity>> identities;
            for (const VaultWalk::Item& item : w.entries) identities.push_back(item.look.identity);
            settleAt(identities, w.readAtNs);
        }
        for (auto& l : whole->survey.notes) {
            std::vector<std::optional<ScanMemo::FileIdentity>> identities;
            for (const auto& note : l.notes) identities.push_back(note.identity);
            settleAt(identities, l.readAtNs);
        }
        settleAt(std::vector<std::optional<ScanMemo::FileIdentity>>{settled->whole->survey.catalog}, whole->survey.catalogReadAtNs);
        settled->whole = whole;
    }
    ScanMemo::keep(root, settled);
    if (const std::shared_ptr<const ScanMemo::TypeReadings> types = ScanMemo::lastTypes(root)) {
        auto aged = std::make_shared<ScanMemo::TypeReadings>(*types);
        for (auto& r : *aged) settle(r);
        ScanMemo::keepTypes(root, aged);
    }
}

struct Outcome {
    QMap<QString, QByteArray> files;  // every file under the workspace, by relative path
    QMap<QString, QFile::Permissions> modes;
    QList<QPair<QStringList, QList<qint64>>> queued;
    QList<qint64> imported;
    int registered = 0;
};

class ShortcutEquivalenceTest : public IngestTest {
protected:
    void TearDown() override
    {
        Shortcuts::setEnabled(Shortcuts::all);
        IngestTest::TearDown();
    }

    // The drop: tagged and untagged texts, a PDF, a photo with keywords, a picture with text and
    // a portrait, and one content twice.
    QStringList makeDrop() const
    {
        QStringList drop{dropped("harbour.txt", kHarbourText), dropped("copy of harbour.txt", kHarbourText),
                         dropped("x.txt", "x"), droppedPhoto("boats.jpg", {"boat", "harbour"})};
        const QString pdf = home.file("drop/minutes.pdf");
        EXPECT_TRUE(Fixtures::makeTextPdf(pdf, {QStringLiteral("Minutes of the harbour board. The harbour board met.")}));
        drop.append(pdf);
        const QString sign = home.file("drop/sign.png");
        EXPECT_TRUE(Fixtures::renderText(QStringLiteral("Harbour Cafe\nOpen daily"), 40, QStringLiteral("DejaVu Sans"))
                        .save(sign));
        drop.append(sign);
        const QString portrait = SampleFaces::path("Tom_Cruise_avp_2014_4.jpg");
        const QString copy = home.file("drop/portrait.jpg");
        EXPECT_TRUE(QFile::copy(portrait, copy)) << SampleFaces::missing(portrait);
        drop.append(copy);
        return drop;
    }

    // Pictures left loose in the workspace: a sign, a group, a crowd of small faces and dogs.
    void makePictures()
    {
        QDir().mkpath(home.file("pictures"));
        const QString sign = home.file("pictures/market.png");
        EXPECT_TRUE(Fixtures::renderText(QStringLiteral("Market Hall\nFerry tickets"), 40, QStringLiteral("DejaVu Sans"))
                        .save(sign));
        pictures.append(sign);
        for (const char* name : {"2009_004587.jpg", "2007_007763.jpg", "dogs.jpg"}) {
            const QString sample = SampleFaces::path(name);
            EXPECT_TRUE(QFile::exists(sample)) << SampleFaces::missing(sample);
            pictures.append(sample);
        }
    }

    QStringList pictures;

    Outcome run(unsigned mask, const QStringList& drop, const QString& name)
    {
        Shortcuts::setEnabled(mask);
        ws = VaultWorkspace(home.file(name));
        QDir().mkpath(ws.root());
        auto recorded = std::make_shared<RecordedQueueServices>();
        vm = std::make_unique<VaultManager>(ws.root(), recorded);
        QCoro::waitFor(vm->refresh());
        ingest(drop);
        Outcome out;
        out.imported = vm->lastImportedIDs();
        // Files an archive import staged: one content already stored, two new, one twice.
        QList<ArchiveImporter::Finding> findings;
        for (const auto& [rel, bytes] : QList<QPair<QString, QByteArray>>{{"harbour.txt", kHarbourText},
                                                                          {"ferry.txt", "Ferry times for the island."},
                                                                          {"again/ferry.txt", "Ferry times for the island."},
                                                                          {"budget.txt", "Council budget for the market."}}) {
            ArchiveImporter::Finding f;
            f.url = ws.write(thisMonth() + "/import-1/" + rel, bytes);
            f.contentHash = VaultWorkspace::sha(bytes);
            f.byteSize = bytes.size();
            f.createdAt = QDateTime(QDate(2022, 11, 5), QTime(8, 30));
            f.tags = {QStringLiteral("ferry")};
            f.extractedText = QString::fromUtf8(bytes);
            findings.append(f);
        }
        out.registered = registered(findings);
        // Loose untagged files the rescans analyse (more than one window of them, pictures among
        // them), and two rescans over what is now stored.
        ws.write("files/loose notes.txt", kHarbourText + "Loose notes.\n");
        ws.write("files/empty.txt", "");
        for (int i = 0; i < 40; ++i)
            ws.write(QStringLiteral("files/batch/note %1.txt").arg(i, 2, 10, QLatin1Char('0')),
                     QStringLiteral("Minutes of the harbour board, meeting %1. The ferry budget was read.\n").arg(i).toUtf8());
        for (const QString& picture : pictures) {
            const QString copy = ws.path(QStringLiteral("files/batch/") + QFileInfo(picture).fileName());
            EXPECT_TRUE(QFile::copy(picture, copy));
        }
        QCoro::waitFor(vm->refresh());
        settleReadings(ws.root());
        QCoro::waitFor(vm->refresh());
        // Then a stored file moved (its note out of date), a tagged file's note lost, a stored
        // file its owner cannot read, and a rescan over those.
        QStringList stored;
        QDirIterator vault(ws.path("vault"), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (vault.hasNext()) stored.append(vault.next());
        stored.sort();
        EXPECT_GE(stored.size(), 3);
        if (stored.size() >= 3) {
            QDir().mkpath(ws.path("vault/2019/02"));
            EXPECT_TRUE(QFile::rename(stored[0], ws.path("vault/2019/02/") + QFileInfo(stored[0]).fileName()));
            QString lost;
            for (const VaultFile& f : vm->files())
                if (f.physicalURL == stored[1] && !f.tags.isEmpty()) lost = f.markdownPath;
            EXPECT_FALSE(lost.isEmpty());
            EXPECT_TRUE(QFile::remove(ws.path(lost)));
            EXPECT_TRUE(QFile::setPermissions(stored[2], QFileDevice::WriteOwner));
        }
        settleReadings(ws.root());
        QCoro::waitFor(vm->refresh());
        vm.reset();

        QDirIterator it(ws.root(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QByteArray bytes = AtomicFile::read(path).value_or("<unreadable>");
            // The tag tree says when it was made; nothing else in the workspace tells the runs apart.
            if (path.endsWith(QLatin1String("/.plivet/plivet.json")))
                bytes = QString::fromUtf8(bytes).remove(QRegularExpression(QStringLiteral("\"generatedAt\" : \"[^\"]*\""))).toUtf8();
            // The files' identities (inodes, times) are the run's own, and so are the types taken
            // with them (kept only by the type memo); what is known of their bytes is not.
            if (path.endsWith(QLatin1String("/.plivet/identities.json"))) {
                FileStates::Table states = FileStates::decoded(bytes).value_or(FileStates::Table());
                for (FileStates::State& s : states) {
                    s.identity.reset();
                    s.readAtNs = 0;
                    s.type.clear();
                }
                bytes = FileStates::encoded(states);
            }
            out.files.insert(QDir(ws.root()).relativeFilePath(path), bytes);
            out.modes.insert(QDir(ws.root()).relativeFilePath(path), QFile::permissions(path));
        }
        out.queued = recorded->queued;
        return out;
    }
};

// The shortcuts in groups of those that touch the same work, each group a test of its own: every
// run is compared with a run that has all of them on.
struct ShortcutGroup {
    const char* name;
    QList<QPair<const char*, unsigned>> masks;  // each run's label and the shortcuts it leaves on
};

void PrintTo(const ShortcutGroup& group, std::ostream* os) { *os << group.name; }

QPair<const char*, unsigned> without(const char* label, unsigned kind) { return {label, Shortcuts::all & ~kind}; }

const ShortcutGroup kGroups[] = {
    {"none", {{"none", 0u}}},
    {"scan",
     {without("no storedHash", Shortcuts::storedHash), without("no scanMemo", Shortcuts::scanMemo),
      without("no wholeScan", Shortcuts::wholeScan), without("no knownNotes", Shortcuts::knownNotes),
      without("no noteReuse", Shortcuts::noteReuse), without("no recordAhead", Shortcuts::recordAhead)}},
    {"types_and_repairs",
     {without("no typeCache", Shortcuts::typeCache), without("no typeMemo", Shortcuts::typeMemo),
      without("no repairVerdicts", Shortcuts::repairVerdicts), without("no hostedPathCheck", Shortcuts::hostedPathCheck),
      without("no freshAnalyses", Shortcuts::freshAnalyses)}},
    {"catalog_and_index",
     {without("no catalogReader", Shortcuts::catalogReader), without("no streamedIndex", Shortcuts::streamedIndex),
      without("no settledOutput", Shortcuts::settledOutput), without("no recordBytes", Shortcuts::recordBytes),
      without("no readFields", Shortcuts::readFields), without("no catalogApart", Shortcuts::catalogApart),
      without("no persistBeside", Shortcuts::persistBeside)}},
    {"stored_files",
     {without("no unchangedWrites", Shortcuts::unchangedWrites), without("no unnamedCopies", Shortcuts::unnamedCopies),
      without("no vaultLookup", Shortcuts::vaultLookup)}},
    {"shared_work",
     {without("no engineReuse", Shortcuts::engineReuse), without("no pool", Shortcuts::pool),
      without("no tagResolution", Shortcuts::tagResolution), without("no keysOnce", Shortcuts::keysOnce),
      without("no textPaths", Shortcuts::textPaths)}},
    {"faces", {without("no wideFaces", Shortcuts::wideFaces), without("no builtFaceModel", Shortcuts::builtFaceModel)}},
};

class EachShortcutGroup : public ShortcutEquivalenceTest, public ::testing::WithParamInterface<ShortcutGroup> {};

TEST_P(EachShortcutGroup, LeavesTheSameRecordsAndFiles)
{
    const QStringList drop = makeDrop();
    makePictures();
    const Outcome all = run(Shortcuts::all, drop, QStringLiteral("all"));
    ASSERT_TRUE(all.files.contains(QStringLiteral(".plivet/catalog.json")));
    ASSERT_GE(all.imported.size(), 5);
    ASSERT_EQ(all.registered, 2);

    int n = 0;
    for (const auto& [label, mask] : GetParam().masks) {
        const Outcome other = run(mask, drop, QStringLiteral("run%1").arg(++n));
        EXPECT_EQ(other.files.keys(), all.files.keys()) << label;
        for (auto it = all.files.cbegin(); it != all.files.cend(); ++it)
            EXPECT_EQ(QString::fromUtf8(other.files.value(it.key())), QString::fromUtf8(it.value()))
                << label << ": " << it.key().toStdString();
        EXPECT_EQ(other.modes, all.modes) << label;
        EXPECT_EQ(other.queued, all.queued) << label;
        EXPECT_EQ(other.imported, all.imported) << label;
        EXPECT_EQ(other.registered, all.registered) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(Shortcuts, EachShortcutGroup, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<ShortcutGroup>& info) { return std::string(info.param.name); });

// Each shortcut is turned off on its own in one of the groups.
TEST(ShortcutGroups, CoverEveryShortcut)
{
    unsigned covered = 0;
    for (const ShortcutGroup& group : kGroups)
        for (const auto& run : group.masks)
            if (run.second != 0u) covered |= Shortcuts::all & ~run.second;
    EXPECT_EQ(covered, unsigned(Shortcuts::all));
}

}  // namespace
