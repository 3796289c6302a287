// The whole program as a user meets it: the real start-up (PlivetMain, the same as the plivet
// executable) in a child process under X, driven in that process with QTest. The parent owns the
// home and XDG folders, the loopback model server and the private session bus; each phase is a
// new process on the same home, so a restart is a real one.
//
// What the steps reach in the window, by object name or type:
//   MainWindow (title "Plivet Desktop"), its menu bar (PlivetCommands: Edit > Settings, File >
//   Weave, File > Quit), headerRow, the window-wide drop target (its "dropBanner"), the first-run
//   guide (OnboardingView), canvasColumn > CanvasStage (its clear button) > TagCanvasView (the
//   bubble canvas, its tag and dream bubbles), RelatedStrip > FileStripView, the detail column
//   (DetailColumn: the Files tab's preview, EXIF, tag editor and export cards; the AI tab's
//   AIChatPanel), the dream reader sheet (ContentViewOverlays), LLMSettingsView (settingsTabs,
//   languagePicker), the relaunch and import alerts (QMessageBox) and the save dialog
//   (QFileDialog). The desktop's file manager answers on the private bus, in the parent.

#include "app/MainWindow.h"
#include "app/PlivetApp.h"
#include "app/PlivetCommands.h"
#include "app/PlivetMain.h"
#include "assistant/ChatTurn.h"
#include "canvas/BubbleCanvasView.h"
#include "canvas/BubblePhysicsEngine.h"
#include "canvas/BubbleStage.h"
#include "canvas/TagCanvasView.h"
#include "chat/AIChatPanel.h"
#include "chat/ChatCircleButton.h"
#include "chat/ChatComposer.h"
#include "chat/ChatInputEdit.h"
#include "citations/ReferenceKit.h"
#include "dreams/CapsuleButton.h"
#include "dreams/DreamEngine.h"
#include "dreams/DreamReaderView.h"
#include "dreams/GradientTitle.h"
#include "engines/AIEngineType.h"
#include "engines/LLMSettingsStore.h"
#include "engines/LocalEngineModel.h"
#include "export/SummaryExportResult.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "main/CanvasColumn.h"
#include "main/CanvasStage.h"
#include "main/ContentView.h"
#include "main/ContentViewOverlays.h"
#include "main/DetailColumn.h"
#include "main/DetailFilesTab.h"
#include "main/ExifCard.h"
#include "main/ExportCard.h"
#include "main/FilePreviewCard.h"
#include "main/FileStripView.h"
#include "main/OnboardingView.h"
#include "main/PDFPreviewView.h"
#include "main/RelatedStrip.h"
#include "widgets/SpinnerButton.h"
#include "main/TagEditorCard.h"
#include "settings/AIEngineTab.h"
#include "settings/GeneralSettingsTab.h"
#include "settings/LLMSettingsView.h"
#include "settings/LocalEngineSection.h"
#include "settings/LocalField.h"
#include "store/BatchImportViewModel.h"
#include "store/VaultManager.h"
#include "widgets/SegmentedControl.h"
#include "window/ContentViewState.h"

#include "FakeModelServer.h"
#include "Fixtures.h"
#include "TempHome.h"
#include "PrivateSessionBus.h"
#include "SampleFaces.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDBusConnection>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPdfDocument>
#include <QPdfView>
#include <QMessageBox>
#include <QMimeData>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QString env(const char* name) { return qEnvironmentVariable(name); }

// The dlib examples Debian ships hold this portrait of one face (scripts/install-deps).
const QString kPortrait = SampleFaces::path("Tom_Cruise_avp_2014_4.jpg");

// ------------------------------------------------------------------------------------------------
// The parent: folders, server, bus, the phases as child processes, and what only it can see.

// Every file and folder under `root`, relative to it.
QSet<QString> listing(const QString& root)
{
    QSet<QString> paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) paths.insert(QDir(root).relativeFilePath(it.next()));
    return paths;
}

// What a user drops: a folder with PDFs, a photo of a face and one of nothing, text in English
// and German and a second copy of one text (the import notice counts it), and beside it a zip (a
// zip inside a dropped folder is not unpacked).
void makeIncoming(const QString& root)
{
    const QString dir = root + u("/papers");
    QDir().mkpath(dir + u("/more"));
    ASSERT_TRUE(Fixtures::makeTextPdf(dir + u("/harbour-report.pdf"),
                                      {u("Harbour report. The ferry timetable changes in spring; the harbour office "
                                         "publishes the new ferry times every March."),
                                       u("Ferry tickets for the harbour are sold on board.")},
                                      u("Harbour report")));
    ASSERT_TRUE(Fixtures::makeTextPdf(dir + u("/garden-budget.pdf"),
                                      {u("Garden budget. Tomatoes, compost and a new greenhouse: the garden budget "
                                         "for the year is 4800 euros.")}));
    ASSERT_TRUE(QFile::exists(kPortrait)) << SampleFaces::missing(kPortrait);
    ASSERT_TRUE(Fixtures::makeJpeg(dir + u("/portrait.jpg"), QImage(kPortrait)));
    ASSERT_TRUE(Fixtures::makeJpeg(dir + u("/grey-wall.jpg"), 320, 240));
    const QByteArray english = "Notes on the harbour. The ferry leaves the harbour every hour; the harbour office "
                               "opens at eight and sells ferry tickets.\n";
    ASSERT_TRUE(Fixtures::writeFile(dir + u("/harbour-notes.txt"), english));
    ASSERT_TRUE(Fixtures::writeFile(dir + u("/more/harbour-notes copy.txt"), english));
    ASSERT_TRUE(Fixtures::writeFile(
        dir + u("/gartenplan.txt"),
        u("Gartenplan für das Frühjahr. Die Tomaten kommen in das Gewächshaus, der Kompost wird im "
          "Garten verteilt und die Beete werden im März umgegraben.\n")
            .toUtf8()));
    ASSERT_TRUE(Fixtures::makeZip(
        root + u("/letters.zip"),
        {{u("letters/greenhouse-letter.txt"),
          "Dear neighbour, the greenhouse in the garden is finished; the tomatoes can move in next week.\n"},
         {u("letters/ferry-letter.txt"),
          "The ferry company writes that the harbour timetable changes in spring.\n"}}));
}

// The desktop's file manager on the private bus: what the program asked it to show.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

class Scenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        home = root.filePath(u("home"));
        tmp = root.filePath(u("tmp"));
        incoming = root.filePath(u("incoming"));
        shots = env("PLIVET_SCENARIO_ARTIFACTS");
        if (shots.isEmpty()) shots = root.filePath(u("shots"));
        runtime = root.filePath(u("run"));
        exports = root.filePath(u("exports"));
        for (const QString& dir : {home + u("/Documents"), tmp, shots, runtime, exports}) QDir().mkpath(dir);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        makeIncoming(incoming);
        ASSERT_TRUE(bus.isRunning());
        services = bus.connect();
        ASSERT_TRUE(services.registerObject(u("/org/freedesktop/FileManager1"), &fileManager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(services.registerService(u("org.freedesktop.FileManager1")));
        // The local model server: its models, embeddings of every text, and chat replies.
        server.on("GET", u("/v1/models"),
                  FakeModelServer::Response::json(QJsonObject{
                      {u("data"), QJsonArray{QJsonObject{{u("id"), u("qwen2.5:7b")}}, QJsonObject{{u("id"), u("bge-m3")}}}}}));
        server.on("POST", u("/v1/embeddings"), [](const FakeModelServer::Request& r) {
            QJsonArray data;
            const QJsonValue input = r.json().value(u("input"));
            const qsizetype n = input.isArray() ? input.toArray().size() : 1;
            for (qsizetype i = 0; i < n; ++i) {
                data.append(QJsonObject{{u("index"), int(i)}, {u("embedding"), QJsonArray{0.1 * double(i + 1), 0.2, 0.3, 0.4}}});
            }
            return FakeModelServer::Response::json(QJsonObject{{u("data"), data}});
        });
        // The local server's chat stream: a short answer, and a slow one for the stop.
        server.on("POST", u("/api/chat"), [](const FakeModelServer::Request& r) {
            auto chunk = [](const QString& text, bool done = false) {
                return QJsonDocument(QJsonObject{{u("message"), QJsonObject{{u("role"), u("assistant")}, {u("content"), text}}},
                                                 {u("done"), done}})
                    .toJson(QJsonDocument::Compact);
            };
            if (r.body.contains("garden budget, slowly")) {
                return FakeModelServer::Response::lines(
                    {chunk(u("The garden budget")), chunk(u(" is")), chunk(u(" 4800 euros")), chunk(u(", never sent")),
                     chunk(u(" at all.")), chunk(QString(), true)},
                    1500);
            }
            if (r.body.contains("harbour office open")) {
                return FakeModelServer::Response::lines(
                    {chunk(u("The harbour office")), chunk(u(" opens at eight (harbour-notes.txt).")), chunk(QString(), true)},
                    100);
            }
            return FakeModelServer::Response::text("not scripted", 404);
        });
    }

    // One phase of the scenario: this executable again, as the program, on the same home.
    int runPhase(const QString& phase)
    {
        QProcess child;
        QProcessEnvironment e = TempHome::childEnvironment(home);
        e.insert(u("TMPDIR"), tmp);
        e.insert(u("XDG_RUNTIME_DIR"), runtime);
        // An English desktop: LANG only, since any LC_ variable would come before it.
        for (const QString& name : e.keys())
            if (name.startsWith(u("LC_"))) e.remove(name);
        e.insert(u("LANG"), u("en_US.UTF-8"));
        e.insert(u("LANGUAGE"), u("en"));
        e.insert(u("QT_QPA_PLATFORM"), u("xcb"));
        e.insert(u("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        e.insert(u("PLIVET_SCENARIO_PHASE"), phase);
        e.insert(u("PLIVET_SCENARIO_INCOMING"), incoming);
        e.insert(u("PLIVET_SCENARIO_ARTIFACTS"), shots);
        e.insert(u("PLIVET_SCENARIO_EXPORTS"), exports);
        e.insert(u("PLIVET_SCENARIO_RECORD"), root.filePath(u("record.json")));
        e.insert(u("PLIVET_SCENARIO_SERVER"), server.url(u("/v1")));
        child.setProcessEnvironment(e);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {u("--gtest_filter=") + phase + u(".*")});
        // The parent's event loop runs meanwhile: the file manager on the bus answers the child.
        QEventLoop running;
        QObject::connect(&child, &QProcess::finished, &running, &QEventLoop::quit);
        QObject::connect(&child, &QProcess::errorOccurred, &running, &QEventLoop::quit);
        QTimer::singleShot(240'000, &running, &QEventLoop::quit);
        if (child.state() != QProcess::NotRunning) running.exec();
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
            ADD_FAILURE() << phase.toStdString() << " did not end";
            return -1;
        }
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

    QTemporaryDir root;
    QString home, tmp, incoming, shots, runtime, exports;
    FakeModelServer server;
    PrivateSessionBus bus;
    QDBusConnection services{QString()};
    FileManagerStandIn fileManager;
};

TEST_F(Scenario, AsAUserMeetsIt)
{
    const QSet<QString> homeBefore = listing(home);
    const QSet<QString> incomingBefore = listing(incoming);

    ASSERT_EQ(runPhase(u("FirstRun")), 0);
    ASSERT_TRUE(QFile::exists(root.filePath(u("record.json"))));
    // The settings window asked the local server for its models; the chat's question went to
    // it with the workspace's text about the harbour.
    EXPECT_FALSE(server.requests(u("/v1/models")).isEmpty());
    bool asked = false;
    for (const FakeModelServer::Request& r : server.requests(u("/api/chat")))
        asked = asked || (r.body.contains("harbour office open") && r.body.contains("opens at eight and sells ferry tickets"));
    EXPECT_TRUE(asked);
    // The citations were saved where the save dialog was pointed, and shown in the file manager.
    const QString bib = QDir(exports).filePath(u("two-files.bib"));
    EXPECT_TRUE(QFile::exists(bib));
    EXPECT_TRUE(fileManager.shown.contains(QStringList{QUrl::fromLocalFile(bib).toString(QUrl::FullyEncoded)}))
        << fileManager.shown.size();
    ASSERT_EQ(runPhase(u("Relaunch")), 0);

    // Nothing was written outside the workspace and the XDG folders (but the global file the
    // program writes and never reads), nothing left in the temporary folder, and the dropped
    // originals are untouched.
    const QStringList allowed{u("Documents/PlivetWorkspace"), u(".config"), u(".local/share"), u(".cache"),
                              u(".local/state"), u(".plivet/settings.json")};
    QStringList stray;
    for (const QString& path : listing(home) - homeBefore) {
        const bool inside = std::any_of(allowed.begin(), allowed.end(), [&path](const QString& dir) {
            return path == dir || path.startsWith(dir + u("/")) || dir.startsWith(path + u("/"));
        });
        if (!inside) stray.append(path);
    }
    EXPECT_TRUE(stray.isEmpty()) << stray.join(u(", ")).toStdString();
    EXPECT_TRUE(listing(tmp).isEmpty()) << QStringList(listing(tmp).values()).join(u(", ")).toStdString();
    EXPECT_EQ(listing(incoming), incomingBefore);
}

// ------------------------------------------------------------------------------------------------
// The phases: run inside the started program.

PlivetApp* g_app = nullptr;

template <typename Predicate>
bool waitFor(Predicate done, int ms)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) return true;
        QTest::qWait(20);
    }
    return done();
}

// The screen as the user sees it (dialogs included), kept under the run's artifacts.
void screenshot(const QString& name)
{
    QTest::qWait(150);
    const QString dir = env("PLIVET_SCENARIO_ARTIFACTS");
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_FALSE(screen.isNull());
    screen.save(dir + u("/scenario-") + env("PLIVET_SCENARIO_PHASE") + u("-") + name + u(".png"));
}

VaultManager& vault() { return g_app->vault(); }
ContentViewState& state() { return *g_app->windowState(); }
MainWindow& window() { return *g_app->window(); }
QAction* command(PlivetCommands::Command c) { return g_app->commands()->action(c); }

// The window opens once the splash has played and the first scan is over.
void waitForWindow()
{
    ASSERT_TRUE(waitFor([] { return !g_app->showSplash() && g_app->launchFinished(); }, 30'000));
    ASSERT_TRUE(window().isVisible());
    QTest::qWait(300);
}

void waitForQuiet()
{
    ASSERT_TRUE(waitFor([] { return !g_app->batch().isImporting() && !vault().isScanning(); }, 120'000));
    QTest::qWait(300);
}

FileStripView* strip()
{
    auto* column = window().findChild<CanvasColumn*>();
    return column && column->relatedStrip() ? column->relatedStrip()->strip() : nullptr;
}

TagCanvasView* canvas() { return window().findChild<TagCanvasView*>(); }

const VaultFile* fileNamed(const QString& suffix)
{
    for (const VaultFile& f : vault().files()) {
        if (f.filename.endsWith(suffix)) return &f;
    }
    return nullptr;
}

// What comes up while `act` runs and how it is answered.
struct Reply {
    std::function<QWidget*()> find;
    std::function<void(QWidget&)> answer;
};

// Clicks the first bubble `which` picks, where the canvas draws it now.
void clickBubble(const std::function<bool(const BubbleNode&)>& which)
{
    ASSERT_NE(canvas(), nullptr);
    ASSERT_NE(canvas()->bubbleStage(), nullptr);
    BubbleCanvasView& bubbles = canvas()->bubbleStage()->canvas();
    std::optional<QPoint> at;
    ASSERT_TRUE(waitFor(
        [&] {
            at.reset();
            for (const BubbleNode& node : bubbles.physics().nodes()) {
                if (!at && which(node)) at = bubbles.physics().toView(QPointF(node.x, node.y), bubbles.size()).toPoint();
            }
            return at.has_value() && bubbles.rect().contains(*at);
        },
        10'000));
    QTest::mouseClick(&bubbles, Qt::LeftButton, {}, *at);
}

// Clicks the strip's item of `file`, scrolled into view first.
void clickInStrip(const VaultFile& file, Qt::KeyboardModifiers modifiers = {})
{
    const QList<VaultFile>& shown = state().visibleFiles();
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const VaultFile& f) { return f.id == file.id; });
    ASSERT_NE(found, shown.end()) << file.filename.toStdString() << " is not in the strip";
    const int index = int(found - shown.begin());
    FileStripView* s = strip();
    if (!s->viewport()->rect().contains(s->itemRect(index).center())) {
        s->verticalScrollBar()->setValue(s->verticalScrollBar()->value() + s->itemRect(index).center().y() -
                                         s->viewport()->height() / 2);
    }
    ASSERT_TRUE(s->viewport()->rect().contains(s->itemRect(index).center()));
    QTest::mouseClick(s->viewport(), Qt::LeftButton, modifiers, s->itemRect(index).center());
}

// Runs `act` and answers each reply once, in order, as soon as its widget shows. An answer runs
// from the event loop of its own, so that it may open the next one (a menu item that opens a
// dialog).
void whileUp(const std::function<void()>& act, const QList<Reply>& replies)
{
    qsizetype next = 0;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (next >= replies.size()) return;
        QWidget* shown = replies.at(next).find();
        if (!shown || !shown->isVisible()) return;
        const Reply& reply = replies.at(next++);
        QTimer::singleShot(0, shown, [&reply, shown] { reply.answer(*shown); });
    });
    poll.start();
    act();
    EXPECT_EQ(next, replies.size()) << "only " << next << " of " << replies.size() << " came up";
}

template <typename W>
std::function<QWidget*()> modal()
{
    return [] { return qobject_cast<W*>(QApplication::activeModalWidget()); };
}

// Runs `act`, which opens a modal alert; `answer` sees the alert while it is up.
void whileModal(const std::function<void()>& act, const std::function<void(QMessageBox&)>& answer)
{
    whileUp(act, {{modal<QMessageBox>(), [&answer](QWidget& box) { answer(static_cast<QMessageBox&>(box)); }}});
}

void click(SegmentedControl* picker, int index)
{
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center());
}

// A text that is a string-table key rather than the text it stands for.
bool looksLikeKey(const QString& text)
{
    static const QRegularExpression key(u("^[a-z][A-Za-z0-9]*(\\.[A-Za-z0-9_]+)+$"));
    return key.match(text.trimmed()).hasMatch();
}

// Every text a visible widget of `top` shows, with where it stands.
QStringList visibleTexts(QWidget* top)
{
    QStringList texts;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        if (!w->isVisible()) continue;
        const QString where = QString::fromLatin1(w->metaObject()->className()) + u(" ") + w->objectName() + u(": ");
        if (auto* label = qobject_cast<QLabel*>(w)) texts.append(where + label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) texts.append(where + button->text());
        if (!w->toolTip().isEmpty()) texts.append(where + w->toolTip());
        if (w->isWindow()) texts.append(where + w->windowTitle());
    }
    for (QAction* menu : window().menuBar()->actions()) {
        texts.append(u("menu: ") + menu->text());
        if (menu->menu()) {
            for (QAction* item : menu->menu()->actions()) {
                if (!item->isSeparator()) texts.append(u("menu item: ") + item->text());
            }
        }
    }
    return texts;
}

QJsonObject snapshot()
{
    QJsonArray files;
    for (const VaultFile& f : vault().files()) {
        files.append(QJsonObject{{u("id"), f.id},
                                 {u("path"), f.filePath},
                                 {u("hash"), f.contentHash},
                                 {u("tags"), QJsonArray::fromStringList(f.tags)}});
    }
    QStringList tags;
    for (const TagStat& t : vault().tagStats()) tags.append(t.name + u(" ") + QString::number(t.count));
    QStringList dreams;
    for (const DreamRecord& d : DreamEngine::shared().dreams()) dreams.append(d.id + u(" ") + d.dreamTitle);
    const QString root = vault().physicalRoot();
    QStringList sessions;
    for (const QString& path : listing(root)) {
        if (path.startsWith(u("research/"))) sessions.append(path + u(" ") + QString::number(QFileInfo(root + u("/") + path).size()));
    }
    sessions.sort();
    return QJsonObject{{u("files"), files},
                       {u("tags"), QJsonArray::fromStringList(tags)},
                       {u("dreams"), QJsonArray::fromStringList(dreams)},
                       {u("sessions"), QJsonArray::fromStringList(sessions)}};
}

// --- First run ----------------------------------------------------------------------------------

TEST(FirstRun, Step1_TheGuideOnAFirstStart)
{
    waitForWindow();
    screenshot(u("1-first-window"));
    EXPECT_EQ(window().windowTitle(), u("Plivet Desktop"));
    EXPECT_TRUE(window().headerRow()->isVisible());
    EXPECT_EQ(vault().physicalRoot(), env("HOME") + u("/Documents/PlivetWorkspace"));
    EXPECT_TRUE(QFileInfo(vault().physicalRoot()).isDir());
    // A first start shows the guide once the window is on screen.
    OnboardingView* guide = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* g = qobject_cast<OnboardingView*>(w); g && g->isVisible()) guide = g;
        if (auto* g = window().findChild<OnboardingView*>(); g && g->isVisible()) guide = g;
        return guide != nullptr;
    }, 15'000));
    EXPECT_TRUE(state().showOnboarding());
    screenshot(u("1-guide"));

    // Language and tag weights as they come, then the engine page: "Local offline", with the
    // local server's address.
    while (guide->step() < OnboardingView::engineStep) QTest::mouseClick(guide->nextButton(), Qt::LeftButton);
    QTest::qWait(300);
    QTest::mouseClick(guide->localChoice(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([guide] { return guide->localSection() && guide->localSection()->isVisible(); }, 5000));
    EXPECT_EQ(AIEngineTypes::storedChoiceRaw(), u("local"));
    LocalEngineSection* local = guide->localSection();
    QTest::qWait(300);  // laid out
    click(local->runtimePicker(), LocalEngineModel::runtimes().indexOf(u("openai")));
    ASSERT_TRUE(waitFor([] { return LLMSettingsStore::shared().settings().localChatRuntime == u("openai"); }, 3000));
    QTest::qWait(300);
    const QString base = env("PLIVET_SCENARIO_SERVER");
    local->addressField()->lineEdit()->clear();
    QTest::keyClicks(local->addressField()->lineEdit(), base);
    local->chatModelField()->lineEdit()->clear();
    QTest::keyClicks(local->chatModelField()->lineEdit(), u("qwen2.5:7b"));
    // The section finds the server and its models.
    EXPECT_TRUE(waitFor([&] { return local->statusText()->text().contains(base); }, 10'000))
        << local->statusText()->text().toStdString();
    screenshot(u("1-local-engine"));

    // Next to the last page, then Get started.
    QTest::mouseClick(guide->nextButton(), Qt::LeftButton);
    ASSERT_EQ(guide->step(), OnboardingView::doneStep);
    QPointer<OnboardingView> open(guide);
    QTest::mouseClick(guide->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !open || !open->isVisible(); }, 5000));
    EXPECT_FALSE(state().showOnboarding());
    EXPECT_TRUE(state().onboardingDone());
    EXPECT_EQ(AIEngineTypes::storedChoiceRaw(), u("local"));
    EXPECT_EQ(LLMSettingsStore::shared().settings().localBaseURL, base);
    EXPECT_EQ(LLMSettingsStore::shared().settings().localChatRuntime, u("openai"));
    screenshot(u("1-guide-done"));
}

TEST(FirstRun, Step2_ADroppedFolderIsStoredTaggedAndShown)
{
    waitForWindow();
    const QString incoming = env("PLIVET_SCENARIO_INCOMING");
    // Dropped on the window as a file manager drops: the banner while the drag hovers, gone with
    // the drop, which is taken.
    auto* content = window().findChild<ContentView*>();
    ASSERT_NE(content, nullptr);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(incoming + u("/papers")), QUrl::fromLocalFile(incoming + u("/letters.zip"))});
    const QPoint at(content->width() / 2, content->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content, &enter);
    auto* banner = content->findChild<QLabel*>(u("dropBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    screenshot(u("2-drop-banner"));
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(content, &drop);
    ASSERT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_FALSE(banner->isVisible());

    // The second copy of the notes is skipped, and the import notice says so.
    QMessageBox* notice = nullptr;
    ASSERT_TRUE(waitFor(
        [&notice] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) notice = box;
            }
            for (QMessageBox* box : window().findChildren<QMessageBox*>()) {
                if (box->isVisible()) notice = box;
            }
            return notice != nullptr;
        },
        120'000));
    waitForQuiet();
    screenshot(u("2-ingest-notice"));
    EXPECT_TRUE((notice->text() + notice->informativeText()).contains(u("skipped 1 duplicate")))
        << notice->text().toStdString() << " / " << notice->informativeText().toStdString();
    QTest::mouseClick(notice->buttons().first(), Qt::LeftButton);
    QTest::qWait(200);

    // Stored in the workspace, each with its note.
    const QStringList names{u("harbour-report.pdf"), u("garden-budget.pdf"), u("portrait.jpg"), u("grey-wall.jpg"),
                            u("harbour-notes.txt"),  u("gartenplan.txt"),    u("greenhouse-letter.txt"),
                            u("ferry-letter.txt")};
    for (const QString& name : names) {
        const VaultFile* f = fileNamed(name);
        ASSERT_NE(f, nullptr) << name.toStdString() << " among " << [] {
            QStringList stored;
            for (const VaultFile& file : vault().files()) stored.append(file.filePath);
            return stored.join(u(", ")).toStdString();
        }();
        EXPECT_TRUE(f->physicalURL.startsWith(vault().physicalRoot() + u("/"))) << f->physicalURL.toStdString();
        EXPECT_TRUE(QFile::exists(f->physicalURL)) << f->physicalURL.toStdString();
        EXPECT_TRUE(QFile::exists(vault().physicalRoot() + u("/") + f->markdownPath)) << name.toStdString();
    }
    EXPECT_EQ(vault().files().size(), names.size());  // the copy is not stored twice

    // Tagged: the face, and the words of each language; a photo of nothing gets no tag.
    EXPECT_TRUE(fileNamed(u("portrait.jpg"))->tags.contains(u("Person")))
        << fileNamed(u("portrait.jpg"))->tags.join(u(",")).toStdString();
    EXPECT_TRUE(fileNamed(u("grey-wall.jpg"))->tags.isEmpty());
    for (const QString& name : {u("harbour-report.pdf"), u("harbour-notes.txt"), u("gartenplan.txt")}) {
        EXPECT_FALSE(fileNamed(name)->tags.isEmpty()) << name.toStdString();
    }
    EXPECT_EQ(fileNamed(u("gartenplan.txt"))->tagLanguages.value(fileNamed(u("gartenplan.txt"))->tags.value(0)), u("de"));

    // In the strip: one item per file; on the canvas: the workspace's tags.
    ASSERT_NE(strip(), nullptr);
    EXPECT_EQ(strip()->itemCount(), vault().files().size());
    ASSERT_NE(canvas(), nullptr);
    QStringList shown;
    for (const TagStat& t : canvas()->inputs().tags) shown.append(t.name);
    EXPECT_TRUE(shown.contains(u("Person"))) << shown.join(u(",")).toStdString();
    screenshot(u("2-stored"));
}

TEST(FirstRun, Step3_ATagOnTheCanvasNarrowsTheStrip)
{
    waitForQuiet();
    auto* column = window().findChild<DetailColumn*>();
    ASSERT_NE(column, nullptr);
    click(column->tabs(), 0);
    DetailFilesTab* files = column->filesTab();

    // A PDF chosen in the strip: the Files tab's preview shows its rendered pages.
    const VaultFile report = *fileNamed(u("harbour-report.pdf"));
    clickInStrip(report);
    EXPECT_EQ(state().selectedFileID().value_or(-1), report.id);
    auto* preview = qobject_cast<FilePreviewCard*>(files->preview());
    ASSERT_NE(preview, nullptr);
    PDFPreviewView* pdf = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            pdf = qobject_cast<PDFPreviewView*>(preview->presentationView());
            return pdf && pdf->isVisible() && pdf->document()->status() == QPdfDocument::Status::Ready;
        },
        10'000));
    EXPECT_EQ(preview->currentPath(), FilePreviewChoice::currentPath(report.physicalURL));
    EXPECT_EQ(pdf->document()->pageCount(), 2);
    // The page is drawn: the grey of its small text, not only the page's white.
    const auto ink = [pdf] {
        const QImage shown = pdf->pdfView()->viewport()->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 160 ? 1 : 0;
        }
        return dark;
    };
    EXPECT_TRUE(waitFor([&] { return ink() > 100; }, 10'000)) << ink();
    screenshot(u("3-pdf-preview"));

    // The "Person" bubble narrows the strip to the photo.
    const int before = strip()->itemCount();
    clickBubble([](const BubbleNode& node) { return node.caption == u("Person"); });
    ASSERT_TRUE(waitFor([] { return state().selectedTagNames().contains(u("Person")); }, 3000))
        << state().selectedTagNames().join(u(",")).toStdString();
    ASSERT_TRUE(waitFor([&] { return strip()->itemCount() < before; }, 3000));
    EXPECT_EQ(strip()->itemCount(), 1);
    screenshot(u("3-tag-selected"));

    // The photo in the strip is the selected file.
    clickInStrip(*fileNamed(u("portrait.jpg")));
    EXPECT_EQ(state().selectedFileID().value_or(-1), fileNamed(u("portrait.jpg"))->id);

    // The Files tab shows the photo's EXIF card; a tag typed into the editor is stored with it.
    ASSERT_TRUE(waitFor([&] { return files->exifCard() && files->exifCard()->isVisible(); }, 5000));
    EXPECT_TRUE(!files->exifCard()->rows().isEmpty() || files->exifCard()->notice()->isVisible());
    TagEditorCard* editor = files->tagEditor();
    ASSERT_TRUE(waitFor([&] { return editor && editor->isVisible(); }, 5000));
    QTest::keyClicks(editor->field(), u("lighthouse"));
    QTest::mouseClick(editor->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return fileNamed(u("portrait.jpg"))->tags.contains(u("lighthouse")); }, 5000))
        << fileNamed(u("portrait.jpg"))->tags.join(u(",")).toStdString();
    screenshot(u("3-tag-added"));
}

TEST(FirstRun, Step4_AQuestionInTheChat)
{
    // The chat is the detail column's AI tab.
    auto* column = window().findChild<DetailColumn*>();
    ASSERT_NE(column, nullptr);
    click(column->tabs(), 2);
    AIChatPanel* panel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (panel = column->findChild<AIChatPanel*>()) && panel->isVisible(); }, 5000));
    EXPECT_EQ(state().detailTab(), DetailTab::ai);
    QTest::qWait(300);
    // The question is about the whole workspace: the canvas's filter from before is cleared.
    auto* stage = window().findChild<CanvasStage*>();
    ASSERT_TRUE(stage->clearButton()->isVisible());
    QTest::mouseClick(stage->clearButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return state().selectedTagNames().isEmpty(); }, 3000));
    // The photo selected before is clicked again in the strip, which lets it go.
    if (const std::optional<qint64> selected = state().selectedFileID()) {
        const QList<VaultFile>& shown = state().visibleFiles();
        const auto at = std::find_if(shown.begin(), shown.end(), [&](const VaultFile& f) { return f.id == *selected; });
        ASSERT_NE(at, shown.end());
        QTest::mouseClick(strip()->viewport(), Qt::LeftButton, {}, strip()->itemRect(int(at - shown.begin())).center());
    }
    ASSERT_TRUE(waitFor([] { return !state().selectedFileID(); }, 3000));

    // A question: the streamed answer arrives with the files it rests on.
    QTest::keyClicks(panel->composer()->inputEdit(), u("When does the harbour office open?"));
    QTest::mouseClick(panel->composer()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([panel] { return panel->asking(); }, 5000));
    ASSERT_TRUE(waitFor([panel] { return !panel->asking(); }, 60'000));
    ASSERT_EQ(panel->history().size(), 2);
    const ChatTurn answer = panel->history().at(1);
    EXPECT_EQ(answer.role, ChatRole::assistant);
    EXPECT_TRUE(answer.content.contains(u("opens at eight"))) << answer.content.toStdString();
    QStringList cited;
    for (const AskCitation& c : answer.citations) cited.append(c.path);
    EXPECT_TRUE(cited.join(u(" ")).contains(u("harbour"))) << cited.join(u(", ")).toStdString();
    screenshot(u("4-answer"));

    // The session is written in the workspace.
    const QString conversations = vault().physicalRoot() + u("/research");
    QStringList sessions;
    ASSERT_TRUE(waitFor([&] { return !(sessions = listing(conversations).values()).isEmpty(); }, 5000));
    QByteArray written;
    for (const QString& f : sessions) written += Fixtures::readFile(conversations + u("/") + f);
    EXPECT_TRUE(written.contains("opens at eight"));

    // Stop in the middle of a slow answer keeps what came and says so.
    QTest::keyClicks(panel->composer()->inputEdit(), u("Tell me about the garden budget, slowly."));
    QTest::mouseClick(panel->composer()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([panel] { return panel->history().size() == 4 && !panel->history().last().content.isEmpty(); },
                        60'000));
    QTest::mouseClick(panel->composer()->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([panel] { return !panel->asking(); }, 30'000));
    const QString stopped = panel->history().last().content;
    EXPECT_TRUE(stopped.startsWith(u("The garden budget"))) << stopped.toStdString();
    EXPECT_TRUE(stopped.endsWith(u("(Stopped manually)"))) << stopped.toStdString();
    EXPECT_FALSE(stopped.contains(u("never sent"))) << stopped.toStdString();
    screenshot(u("4-stopped"));
}

TEST(FirstRun, Step5_JapaneseIsOfferedWithARelaunch)
{
    command(PlivetCommands::Settings)->trigger();
    LLMSettingsView* settings = nullptr;
    ASSERT_TRUE(waitFor([&] { return (settings = window().findChild<LLMSettingsView*>()) && settings->isVisible(); }, 5000));
    QComboBox* picker = settings->generalTab()->languagePicker();
    const int japanese = picker->findData(u("ja"));
    ASSERT_GE(japanese, 0);
    screenshot(u("5-settings"));

    whileModal([&] { picker->activated(japanese); },
               [](QMessageBox& offer) {
                   screenshot(u("5-relaunch-offer"));
                   QAbstractButton* later = nullptr;
                   for (QAbstractButton* b : offer.buttons()) {
                       if (b != static_cast<QAbstractButton*>(offer.defaultButton())) later = b;
                   }
                   ASSERT_NE(later, nullptr);
                   QTest::mouseClick(later, Qt::LeftButton);
               });
    // Kept for the next start; this run stays in English.
    EXPECT_EQ(LanguageStore::shared().language(), AppLanguage::en);
    settings->reject();
    EXPECT_FALSE(state().showLLMSettings());
}

TEST(FirstRun, Step6_ADreamIsWoven)
{
    // The import may have woven one on its own already; File > Weave adds another.
    const qsizetype before = DreamEngine::shared().dreams().size();
    command(PlivetCommands::Weave)->trigger();
    ASSERT_TRUE(waitFor([before] { return !DreamEngine::shared().weaving() && DreamEngine::shared().dreams().size() > before; },
                        60'000))
        << (DreamEngine::shared().lastError() ? DreamEngine::shared().lastError()->toStdString() : std::string());
    const DreamRecord dream = DreamEngine::shared().dreams().first();
    EXPECT_FALSE(dream.dreamTitle.isEmpty());
    EXPECT_FALSE(dream.storyContent.isEmpty());
    // The local server answers no dream, so the template weaver wove it.
    EXPECT_EQ(dream.source, DreamSourceKind::local);
    EXPECT_TRUE(Fixtures::readFile(vault().physicalRoot() + u("/.plivet/dreams.json")).contains(dream.id.toUtf8()));
    // The canvas shows it as its unread bubble.
    ASSERT_TRUE(waitFor([&] { return canvas()->inputs().latestDreamTitle == dream.dreamTitle; }, 3000));
    screenshot(u("6-dream"));

    // Its bubble opens the reader on it.
    clickBubble([](const BubbleNode& node) { return node.isDream; });
    auto* overlays = window().findChild<ContentView*>()->overlays();
    ASSERT_TRUE(waitFor([&] { return overlays->dreamReader() && overlays->dreamReader()->isVisible(); }, 5000));
    EXPECT_TRUE(state().dreamOpen());
    DreamReaderView* reader = overlays->dreamReader();
    EXPECT_EQ(reader->dream().id, dream.id);
    EXPECT_EQ(reader->titleView()->text(), dream.dreamTitle);
    EXPECT_EQ(reader->storyView()->toPlainText(), dream.storyContent);
    EXPECT_TRUE(reader->metaChipTexts().contains(L10n::t(u("reader.sourceLocal"), AppLanguage::en)))
        << reader->metaChipTexts().join(u(", ")).toStdString();
    screenshot(u("6-dream-reader"));
    QTest::mouseClick(reader->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !state().dreamOpen() && !overlays->dreamReader(); }, 5000));
}

TEST(FirstRun, Step6_TheCitationsOfTwoFilesAndATagSummaryAreExported)
{
    waitForQuiet();
    auto* column = window().findChild<DetailColumn*>();
    ASSERT_NE(column, nullptr);
    click(column->tabs(), 0);
    ExportCard* card = column->filesTab()->exportCard();
    ASSERT_TRUE(waitFor([card] { return card->isVisible() && card->citationButton()->isEnabled(); }, 5000));

    // Two files taken into the comparison with Control, then the citation button's BibTeX item
    // and the save dialog, pointed at a folder of the user's.
    ASSERT_TRUE(state().selectedTagNames().isEmpty());
    const VaultFile report = *fileNamed(u("harbour-report.pdf"));
    const VaultFile budget = *fileNamed(u("garden-budget.pdf"));
    clickInStrip(report, Qt::ControlModifier);
    clickInStrip(budget, Qt::ControlModifier);
    ASSERT_EQ(state().citationFiles().size(), 2);
    const QString bib = QDir(env("PLIVET_SCENARIO_EXPORTS")).filePath(u("two-files.bib"));
    const int bibtex = int(ReferenceKit::allStyles().indexOf(ReferenceKit::Style::bibtex));
    whileUp([card] { QTest::mouseClick(card->citationButton(), Qt::LeftButton); },
            {{[] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
              [bibtex](QWidget& shown) {
                  auto& menu = static_cast<QMenu&>(shown);
                  screenshot(u("6-citation-styles"));
                  QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(menu.actions().at(bibtex)).center());
              }},
             {modal<QFileDialog>(), [bib](QWidget& dialog) {
                  auto* name = dialog.findChild<QLineEdit*>(u("fileNameEdit"));
                  ASSERT_NE(name, nullptr);
                  EXPECT_TRUE(name->text().endsWith(u(".bib"))) << name->text().toStdString();
                  name->clear();
                  QTest::keyClicks(name, bib);
                  screenshot(u("6-save-citations"));
                  // Pressed as soon as the name is typed, Return can reach the name's completer
                  // or a Save button the dialog has not yet enabled for it, and the dialog then
                  // stays up: its button once it takes the name.
                  auto* buttons = dialog.findChild<QDialogButtonBox*>();
                  QPushButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
                  if (!save || !waitFor([save] { return save->isEnabled(); }, 10'000)) {
                      ADD_FAILURE() << "the save dialog never offered to save " << bib.toStdString();
                      static_cast<QDialog&>(dialog).reject();
                      return;
                  }
                  if (QCompleter* offered = name->completer(); offered && offered->popup()->isVisible()) offered->popup()->hide();
                  QTest::mouseClick(save, Qt::LeftButton);
              }}});
    ASSERT_TRUE(QFile::exists(bib));
    const QString entries = QString::fromUtf8(Fixtures::readFile(bib));
    EXPECT_EQ(entries.count(QRegularExpression(u("^@\\w+\\{"), QRegularExpression::MultilineOption)), 2) << entries.toStdString();
    EXPECT_TRUE(entries.contains(u("title = {Harbour report}"))) << entries.toStdString();
    EXPECT_TRUE(entries.contains(u("arden budget"), Qt::CaseInsensitive)) << entries.toStdString();

    // A tag chosen on the canvas, then the summary of its files into the workspace's summaries.
    TagStat tag;
    for (const TagStat& t : canvas()->inputs().tags) {
        if (t.count > tag.count) tag = t;
    }
    ASSERT_GE(tag.count, 2);
    clickBubble([&tag](const BubbleNode& node) { return node.caption == tag.name; });
    ASSERT_TRUE(waitFor([&] { return state().selectedTagNames() == QStringList{tag.name}; }, 3000))
        << state().selectedTagNames().join(u(",")).toStdString();
    const QList<VaultFile> covered = state().visibleFiles();
    ASSERT_TRUE(waitFor([card] { return card->summaryButton()->isEnabled(); }, 3000));
    QTest::mouseClick(card->summaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return !state().exportingSummary() && (state().lastExport() || state().exportError()); }, 60'000));
    ASSERT_TRUE(state().lastExport()) << state().exportError()->toStdString();
    const SummaryExportResult written = *state().lastExport();
    EXPECT_EQ(QFileInfo(written.url).absolutePath(), vault().physicalRoot() + u("/summaries"));
    EXPECT_EQ(written.fileCount, covered.size());
    const QString summary = QString::fromUtf8(Fixtures::readFile(written.url));
    EXPECT_TRUE(summary.contains(tag.name)) << summary.toStdString();
    for (const VaultFile& f : covered) EXPECT_TRUE(summary.contains(f.filePath)) << f.filePath.toStdString();
    ASSERT_TRUE(waitFor([card] { return card->doneLine()->isVisible(); }, 3000));
    EXPECT_TRUE(card->doneLine()->text().contains(written.relativePath)) << card->doneLine()->text().toStdString();
    screenshot(u("6-summary"));
}

TEST(FirstRun, Step7_WhatTheNextStartMustFind)
{
    waitForQuiet();
    QFile record(env("PLIVET_SCENARIO_RECORD"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(QJsonDocument(snapshot()).toJson());
}

// --- The next start -----------------------------------------------------------------------------

TEST(Relaunch, Step7_EverythingIsAsItWas)
{
    waitForWindow();
    waitForQuiet();
    QFile record(env("PLIVET_SCENARIO_RECORD"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QJsonObject before = QJsonDocument::fromJson(record.readAll()).object();
    const QJsonObject now = snapshot();
    for (const QString& part : {u("files"), u("tags"), u("dreams"), u("sessions")}) {
        EXPECT_EQ(now.value(part), before.value(part)) << part.toStdString() << "\nbefore: "
                                                       << QJsonDocument(before.value(part).toArray()).toJson().toStdString()
                                                       << "\nnow: "
                                                       << QJsonDocument(now.value(part).toArray()).toJson().toStdString();
    }
    EXPECT_FALSE(now.value(u("files")).toArray().isEmpty());
    EXPECT_EQ(strip()->itemCount(), vault().files().size());
}

TEST(Relaunch, Step5_TheWindowSpeaksJapaneseWithNoMissingText)
{
    waitForWindow();
    EXPECT_EQ(LanguageStore::shared().language(), AppLanguage::ja);
    EXPECT_EQ(window().menuBar()->actions().first()->text(),
              PlivetCommands::menuTitle(PlivetCommands::FileMenu, AppLanguage::ja));
    screenshot(u("5-japanese"));
    QStringList missing;
    for (const QString& text : visibleTexts(&window())) {
        if (looksLikeKey(text.section(u(": "), 1))) missing.append(text);
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u("\n")).toStdString();

    // The settings window too.
    command(PlivetCommands::Settings)->trigger();
    LLMSettingsView* settings = nullptr;
    ASSERT_TRUE(waitFor([&] { return (settings = window().findChild<LLMSettingsView*>()) && settings->isVisible(); }, 5000));
    for (int tab = 0; tab < 3; ++tab) {
        click(settings->tabPicker(), tab);
        QTest::qWait(200);
        for (const QString& text : visibleTexts(settings)) {
            if (looksLikeKey(text.section(u(": "), 1))) missing.append(text);
        }
    }
    screenshot(u("5-japanese-settings"));
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u("\n")).toStdString();
    settings->reject();
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const QString phase = qEnvironmentVariable("PLIVET_SCENARIO_PHASE");
    if (phase.isEmpty()) {
        // The parent makes the files and watches; only the phases use the X display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        GTEST_FLAG_SET(filter, "Scenario.*");
        return RUN_ALL_TESTS();
    }
    // A phase: the program starts as the executable starts it; the steps run in its event loop
    // and end it through File > Quit.
    int result = 1;
    const int loop = PlivetMain::run(argc, argv, [&result](PlivetApp& app) {
        g_app = &app;
        QTimer::singleShot(0, &app, [&result] {
            result = RUN_ALL_TESTS();
            g_app->commands()->action(PlivetCommands::Quit)->trigger();
        });
    });
    return result != 0 ? result : loop;
}

#include "ScenarioTest.moc"
