/*
 * Drives the local engine settings section through its own widgets, with a fake HTTP server as the
 * model server. A test stores an address, a runtime and model names, then calls show(), which
 * builds the section in a host window and waits for the first probe of the server. Clicks and key
 * strokes follow, and results are read from the widgets as well as from the stored settings.
 * Settings have to be stored before show(), since the section starts from them. The settings store
 * and the machine source are shared by the whole process, so the fixture resets both around a
 * test.
 */
#include "settings/EmbedRecommendRow.h"
#include "settings/LocalEngineSection.h"
#include "settings/LocalField.h"
#include "settings/MLXModelBlock.h"
#include "settings/MLXStatusBlock.h"
#include "settings/MissingModelRow.h"

#include "engines/LLMSettingsStore.h"
#include "engines/MLXMachine.h"
#include "engines/MLXModelStore.h"
#include "l10n/L10n.h"
#include "widgets/SegmentedControl.h"
#include "widgets/StyleKit.h"

#include "FakeModelServer.h"
#include "LocalEngineSettings.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using Item = LocalEngineModel::Item;
using Response = FakeModelServer::Response;

// Decodes the literal as UTF-8, which texts such as "字/秒" need to compare equal.
QString u(const char* s) { return QString::fromUtf8(s); }
// Looks an expected text up by its key, so a test checks which text is shown and with which
// arguments, and a reworded translation does not break it.
QString t(const char* key, AppLanguage lang = AppLanguage::en, const QStringList& args = {})
{
    return L10n::t(QString::fromLatin1(key), args, lang);
}

// Builds the reply body for /v1/models: the ids a and b become {"data":[{"id":"a"},{"id":"b"}]}.
// No ids give an empty data array.
Response modelList(const QStringList& ids)
{
    QJsonArray data;
    for (const QString& id : ids) data.append(QJsonObject{{"id", id}});
    return Response::json(QJsonObject{{"data", data}});
}

// A machine without a chip class and with 8 GB.
struct PlainMachine : MLXMachine::Source {
    // The memory is given in bytes, so 8e9 is the 8 GB. Fixed facts keep the preset marks and
    // speed estimates the same on whatever computer runs the tests.
    MLXMachine::Facts facts() const override { return {QStringLiteral("Intel(R) Core(TM) i5-8250U"), 8e9}; }
};

// Holds one window with one section at a time. The window owns the section, and show() may be
// called repeatedly within a test to start over with new settings.
class LocalEngineSectionTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // Drops shared settings left by an earlier test before this one stores its own.
        LLMSettingsStore::resetShared();
        MLXMachine::setSource(std::make_shared<PlainMachine>());
    }
    void TearDown() override
    {
        // The widgets go first, while the machine source and the shared store they were built on
        // are still in place.
        host.reset();
        MLXMachine::setSource(nullptr);
        LLMSettingsStore::resetShared();
    }

    // Stores what the next show() starts from. A section that is already open is not told about
    // it, so a test calls show() again afterwards.
    static void store(const QString& base, const QString& runtime, const QString& chat = QStringLiteral("qwen2.5:7b"),
                      const QString& embed = QStringLiteral("bge-m3"))
    {
        saveLocalSettings(base, runtime, chat, embed);
    }
    // Reads the setting back from storage and not from a widget, which proves that an edit was
    // saved.
    static QString stored(const char* key) { return storedText(QString::fromLatin1(key)); }

    // The section in a window of the settings window's width, shown, its first refresh done.
    LocalEngineSection& show(AppLanguage lang = AppLanguage::en)
    {
        // Replacing the host destroys the previous window and its section, so a reference returned
        // by an earlier show() is dangling after this line.
        host = std::make_unique<QWidget>();
        host->setFixedWidth(540);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(20, 20, 20, 20);
        section = new LocalEngineSection(lang, host.get());
        // Collects links in a list, so a click on one opens no browser during the test.
        section->setLinkOpener([this](const QUrl& url) { opened.append(url); });
        layout->addWidget(section);
        // The stretch takes up spare height, so the section is not pulled taller than it needs.
        layout->addStretch(1);
        host->show();
        // The probe ends later, on the event loop, and the rows that depend on the model list are
        // not settled before it does. The flag is also set when no server answers, which the
        // offline tests rely on. EXPECT is used because the ASSERT macros cannot return from a
        // function with a result.
        EXPECT_TRUE(QTest::qWaitFor([this] { return section->model()->state().localModelsProbed; }, 5000));
        // Runs events still queued after the last state change, so the checks see the updated
        // widgets.
        QCoreApplication::processEvents();
        return *section;
    }

    // Collects the items the widgets really show, to compare with expectedItems(). Both walk the
    // enum from 0 to explanation, so that has to stay the last value and the values have to be
    // without gaps; an item placed after it would go unchecked.
    std::set<Item> visibleItems() const
    {
        std::set<Item> out;
        for (int i = 0; i <= static_cast<int>(Item::explanation); ++i)
            if (section->item(static_cast<Item>(i))->isVisibleTo(section)) out.insert(static_cast<Item>(i));
        return out;
    }
    // The model's own answer to the same question. A difference between the two sets means that a
    // row did not follow the model.
    std::set<Item> expectedItems() const
    {
        std::set<Item> out;
        for (int i = 0; i <= static_cast<int>(Item::explanation); ++i)
            if (section->model()->shows(static_cast<Item>(i))) out.insert(static_cast<Item>(i));
        return out;
    }
    // Asks whether w would show if the given ancestor were shown, so the state of the window
    // itself does not matter.
    static bool visible(const QWidget* w, const QWidget* in) { return w->isVisibleTo(in); }

    FakeModelServer server;
    std::unique_ptr<QWidget> host;
    // Not owned: it points into host and is valid until the next show() or host.reset().
    LocalEngineSection* section = nullptr;
    // The links that were clicked, in order, across all windows of one test.
    QList<QUrl> opened;
};

// Compares the visible rows with the model for three runtimes in turn, then looks at the texts
// that are special to one of them.
TEST_F(LocalEngineSectionTest, EachRuntimeShowsItsItemsAndTexts)
{
    // The server is destroyed when the lambda returns, which leaves a well-formed address where
    // nothing answers.
    const QString down = [] {
        FakeModelServer gone;
        return gone.url("/v1");
    }();
    for (const char* runtime : {"openai", "apple", "mlx"}) {
        SCOPED_TRACE(runtime);
        store(down, runtime);
        LocalEngineSection& s = show();
        EXPECT_EQ(visibleItems(), expectedItems());
        // A segment's index is the runtime's position in runtimes(), so the two orders have to
        // match.
        EXPECT_EQ(s.runtimePicker()->currentIndex(), LocalEngineModel::runtimes().indexOf(runtime));
        EXPECT_TRUE(visible(s.statusRow(s.model()->status()), &s));
    }

    // The server runtime, offline: grey dot, the offline text and the download link.
    store(down, "openai");
    // This reference lasts until the next show() below; the checks after that go through section
    // instead.
    LocalEngineSection& s = show();
    EXPECT_EQ(s.statusText()->text(), t("settings.localOffline"));
    // The dot's colour is read from its property, which needs no look at painted pixels.
    EXPECT_EQ(s.serverDot()->property("dotColor").value<QColor>(), StyleKit::secondary(s.palette()));
    ASSERT_TRUE(visible(s.serverDownloadLink(), &s));
    QTest::mouseClick(s.serverDownloadLink(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://ollama.com/download")});
    // Without an answer there is no list to compare with, so the section says that it has no
    // models and does not call the stored chat model missing.
    EXPECT_TRUE(visible(s.noModelsText(), &s));
    EXPECT_FALSE(visible(s.item(Item::missingChatModel), &s));

    // The on-device runtime: the reason, in the section's language.
    store(down, "apple");
    show(AppLanguage::ja);
    EXPECT_EQ(section->appleReasonText()->text(),
              t("settings.appleUnavailable", AppLanguage::ja, {t("settings.apple.reason.device", AppLanguage::ja)}));

    // The in-process runtime, with the server's program installed but not running.
    QDir().mkpath(home.file(".local/bin"));
    // A file at this place under the temporary home is what makes the section offer to launch the
    // server instead of linking to its download.
    QFile program(home.file(".local/bin/ollama"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // QFile creates files without the execute permission, so it is set here to make this one count
    // as a program.
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    store(down, "mlx");
    show();
    EXPECT_TRUE(visible(section->mlxStatusBlock()->notDownloadedRow(), section));
    EXPECT_EQ(section->embedOfflineText()->text(), t("settings.embedNotRunning"));
    EXPECT_TRUE(visible(section->launchButton(), section));
    EXPECT_FALSE(visible(section->embedDownloadLink(), section));
}

// Follows three kinds of input, a typed address, a menu choice and a click on the picker, from the
// widget to the stored setting. No save button is involved.
TEST_F(LocalEngineSectionTest, EditsAndPicksSaveAtOnce)
{
    server.on("GET", "/v1/models", modelList({"bge-m3:latest", "llama3.2", "qwen2.5:7b"}));
    store(server.url("/v1"), "openai", "qwen2.5:7b", "bge-m3:latest");
    LocalEngineSection& s = show();
    EXPECT_EQ(s.statusText()->text(), t("settings.localOnline", AppLanguage::en, {server.url("/v1")}));

    // Every keystroke is saved as typed.
    s.addressField()->lineEdit()->clear();
    // The blanks at both ends show that the text is stored without trimming.
    QTest::keyClicks(s.addressField()->lineEdit(), " http://127.0.0.1:1/v1 ");
    EXPECT_EQ(stored("plivet.local.baseURL"), " http://127.0.0.1:1/v1 ");

    // The chat menu offers the installed chat models; a choice is saved and shown.
    QToolButton* menu = s.chatModelField()->menuButton();
    ASSERT_TRUE(visible(menu, &s));
    // Three ids are served, but bge-m3:latest is an embedding model and is left out, so the menu
    // counts 2 and starts with llama3.2.
    EXPECT_EQ(menu->text(), t("settings.localModelPick", AppLanguage::en, {"2"}));
    const QList<QAction*> actions = menu->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    // trigger() runs the action without popping the menu up.
    actions.at(0)->trigger();
    EXPECT_EQ(stored("plivet.local.chatModel"), "llama3.2");
    EXPECT_EQ(s.chatModelField()->lineEdit()->text(), "llama3.2");

    // The picker saves the runtime, and the section follows.
    SegmentedControl* picker = s.runtimePicker();
    // Aims at the middle of the second segment, index 1, which is the "apple" runtime.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center());
    EXPECT_EQ(stored("plivet.local.chatRuntime"), "apple");
    EXPECT_FALSE(visible(s.item(Item::address), &s));
    EXPECT_TRUE(visible(s.item(Item::embedRuntime), &s));
}

// Neither stored name is in the served list. The chat name looks like markup, and the embedding
// name lacks the ":latest" of the installed one.
TEST_F(LocalEngineSectionTest, AMissingModelIsNamedAsPlainTextAndReplacedByItsAlternative)
{
    server.on("GET", "/v1/models", modelList({"bge-m3:latest", "qwen2.5:7b"}));
    store(server.url("/v1"), "openai", "<b>mine</b>", "bge-m3");
    LocalEngineSection& s = show();

    ASSERT_TRUE(visible(s.missingChatRow(), &s));
    // With QLabel's default format the name would be taken as rich text and appear as a bold
    // "mine", hiding what is really stored.
    EXPECT_EQ(s.missingChatRow()->message()->textFormat(), Qt::PlainText);
    EXPECT_EQ(s.missingChatRow()->message()->text(), t("settings.modelMissing", AppLanguage::en, {"<b>mine</b>"}));

    ASSERT_TRUE(visible(s.missingEmbedRow(), &s));
    // Names are compared in full: "bge-m3" counts as missing although "bge-m3:latest" is
    // installed, and the tagged name is offered as its replacement.
    EXPECT_EQ(s.missingEmbedRow()->useButton()->text(), "Use bge-m3:latest");
    // One click has to change three things together: the stored setting, the warning row and the
    // text in the model field.
    QTest::mouseClick(s.missingEmbedRow()->useButton(), Qt::LeftButton);
    EXPECT_EQ(stored("plivet.local.embedModel"), "bge-m3:latest");
    EXPECT_FALSE(visible(s.missingEmbedRow(), &s));
    EXPECT_EQ(s.embedModelField()->lineEdit()->text(), "bge-m3:latest");
}

// The server has a chat model but no embedding model, so automatic setup can fill in just the
// first and has to tell the user how to get the second.
TEST_F(LocalEngineSectionTest, SetUpWithoutAnEmbeddingModelOffersTheCommand)
{
    server.on("GET", "/v1/models", modelList({"qwen2.5:7b"}));
    // Neither of these names is on the server, so setup cannot end up simply keeping them.
    store(server.url("/v1"), "openai", "old", "old-embed");
    LocalEngineSection& s = show();
    EXPECT_FALSE(visible(s.autoConfigNote(), &s));
    QTest::mouseClick(s.autoConfigButton(), Qt::LeftButton);
    // Setup finishes on the event loop after the click, so the note has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(s.autoConfigNote(), &s); }, 5000));
    EXPECT_EQ(s.autoConfigNote()->text(), t("settings.autoConfigNoEmbed", AppLanguage::en, {"qwen2.5:7b"}));
    EXPECT_TRUE(s.autoConfigNote()->textInteractionFlags() & Qt::TextSelectableByMouse);
    ASSERT_TRUE(visible(s.copyCommandRow(), &s));

    // Puts other text on the clipboard first, so a command left there earlier cannot make the
    // check below pass.
    QGuiApplication::clipboard()->setText("something else");
    QTest::mouseClick(s.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ollama pull bge-m3");
}

TEST_F(LocalEngineSectionTest, TheSizeMenuMarksTheChosenPreset)
{
    MLXModelStore& mlx = MLXModelStore::shared();
    // The temporary server is gone once this statement ends, so the section runs without a model
    // server.
    store(FakeModelServer().url("/v1"), "mlx");
    LocalEngineSection& s = show();
    MLXModelBlock* block = s.mlxModelBlock();
    // store() takes no MLX model, and the section then shows the preset that is marked as
    // recommended below.
    EXPECT_EQ(block->presetMenuButton()->text(), "Qwen3 4B");
    QStringList texts;
    QList<bool> checks;
    for (QAction* a : block->presetMenu()->actions()) {
        texts.append(a->text());
        checks.append(a->isChecked());
    }
    // The speeds fit one memory bandwidth of about 100 GB/s divided by the model size: 100 ÷ 2.3
    // is about 43, 100 ÷ 4.7 about 21 and 100 ÷ 8.7 about 11.
    EXPECT_EQ(texts, (QStringList{u("Qwen3 4B · 2.3GB · ~43 字/秒（Recommended）"), u("Qwen3 8B · 4.7GB · ~21 字/秒"),
                                  u("Qwen3 14B · 8.7GB · ~11 字/秒")}));
    EXPECT_EQ(checks, (QList<bool>{true, false, false}));
    EXPECT_EQ(block->speedLabel()->text(), u("Estimated generation speed ≈ 43 tok/s (memory bandwidth ÷ model size)"));

    // Picks the second preset. Its id is stored at once and the mark moves to it, while the
    // download waits for its own button.
    block->presetMenu()->actions().at(1)->trigger();
    EXPECT_EQ(stored("plivet.local.mlxModel"), "mlx-community/Qwen3-8B-4bit");
    EXPECT_EQ(block->presetMenuButton()->text(), "Qwen3 8B");
    EXPECT_TRUE(block->presetMenu()->actions().at(1)->isChecked());
    EXPECT_FALSE(mlx.downloadProgress());  // choosing starts nothing
    EXPECT_TRUE(visible(block->downloadButton(), &s));

    // An id of no preset: the id itself, no speed, no mark.
    block->modelField()->lineEdit()->clear();
    // One key before the end the text equals the id of the 8B preset. The final blank breaks the
    // exact match, so a mark and a speed that fitted a moment ago have to go again.
    QTest::keyClicks(block->modelField()->lineEdit(), "mlx-community/Qwen3-8B-4bit ");
    EXPECT_EQ(block->presetMenuButton()->text(), "mlx-community/Qwen3-8B-4bit ");
    EXPECT_FALSE(visible(block->speedLabel(), &s));
    for (QAction* a : block->presetMenu()->actions()) EXPECT_FALSE(a->isChecked());
}

// Closes the window in the middle of a download and expects the model object to finish the work
// and save the result without it.
TEST_F(LocalEngineSectionTest, APullOutlivesTheSection)
{
    server.on("GET", "/v1/models", modelList({"qwen2.5:7b"}));
    // The reply is a stream of JSON lines: 10 of 100, then 99.9 of 100, then success.
    server.on("POST", "/api/pull",
              Response::lines({"{\"total\":100,\"completed\":10}", "{\"total\":100,\"completed\":99.9}",
                               "{\"status\":\"success\"}"},
                              150));
    // This embedding model is not in the served list, which brings up the row that recommends one
    // to download.
    store(server.url("/v1"), "openai", "qwen2.5:7b", "nomic-embed-text");
    LocalEngineSection& s = show();
    EmbedRecommendRow* row = s.recommendRow();
    ASSERT_TRUE(visible(row->downloadButton(), &s));
    QTest::mouseClick(row->downloadButton(), Qt::LeftButton);
    // 99.9 of 100 has to read 99: the percentage is cut down, so 100 does not appear before the
    // pull is complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->percentLabel()->text() == t("settings.mlx.downloading", AppLanguage::en, {"99"}); }, 5000));
    EXPECT_FALSE(visible(row->downloadButton(), &s));

    // A weak pointer lets the test watch the model's lifetime without prolonging it.
    std::weak_ptr<LocalEngineModel> model = s.model();
    // Destroys the section while the pull is running; s and row must not be used from here on.
    host.reset();
    // The running pull keeps the model alive. It expires once the work is done, and by then the
    // new embedding model has to be in the settings.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.expired(); }, 5000));
    EXPECT_EQ(stored("plivet.local.embedModel"), "bge-m3:latest");
}

// Draws the section in nine combinations, three passes with three runtimes. It passes without the
// screenshot folder too, since the height check runs either way.
TEST_F(LocalEngineSectionTest, ScreenshotsPerRuntime)
{
    // Each runtime with the server online (in English and Japanese) and with no server at all.
    server.on("GET", "/v1/models", modelList({"bge-m3:latest", "qwen2.5:7b", "llama3.2"}));
    const QString dir = qEnvironmentVariable("PLIVET_SCREENSHOT_DIR");
    const QString down = FakeModelServer().url("/v1");
    const std::tuple<AppLanguage, bool, const char*> passes[] = {
        {AppLanguage::en, true, ""}, {AppLanguage::ja, true, ""}, {AppLanguage::en, false, "-offline"}};
    for (const auto& [lang, online, suffix] : passes) {
        for (const char* runtime : {"openai", "apple", "mlx"}) {
            store(online ? server.url("/v1") : down, runtime, "qwen2.5:7b", "bge-m3");
            show(lang);
            QCoreApplication::processEvents();
            // Wrapped text makes the height depend on the width, so it is computed for 540. The
            // events after it let the layout settle before the window is drawn.
            host->resize(540, host->layout()->totalHeightForWidth(540));
            QCoreApplication::processEvents();
            const QImage image = host->grab().toImage();
            // A section whose rows had collapsed would come out lower than this.
            EXPECT_GT(image.height(), 200) << runtime;
            // Images are written just when the environment variable names a folder. The suffix
            // keeps the offline English image from replacing the online one.
            if (!dir.isEmpty())
                image.save(dir + "/local-engine-" + runtime + "-" + AppLanguages::rawValue(lang) + suffix + ".png");
        }
    }
}

}  // namespace
