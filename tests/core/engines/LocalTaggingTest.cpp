/*
 * Follows extractTags from a file on disk to the list of tags. The file's text or picture is put
 * into the classifier's message, the configured runtime answers, and the reply is parsed into
 * display tags. Tests write a file into the temporary home, script the server or an in-process
 * backend, and then compare the message sent with stored fixtures as well as the tags returned.
 * The fixture class sets English and the server runtime first, and tests for other runtimes call
 * configure again before asking. Runtimes that must not reach the server are checked by its
 * request count staying at zero.
 */
#include "engines/AppleSystemChat.h"
#include "engines/LocalEngineOfflineError.h"
#include "engines/LocalOnlyViolation.h"
#include "engines/MLXChat.h"
#include "engines/VaultAskerClient.h"
#include "extract/DocumentExtractor.h"
#include "foundation/Defaults.h"
#include "foundation/FileError.h"
#include "foundation/Text.h"
#include "l10n/LanguageStore.h"

#include "Fixtures.h"
#include "LocalEngine.h"
#include "ScriptedLmBackend.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace {

using Response = FakeModelServer::Response;

// The directory comes from a macro set at build time, so the tests do not depend on the working
// directory. A file that can't be opened is recorded as a failure, and the test goes on with empty
// text.
QString fixture(const QString& name)
{
    QFile file(QStringLiteral(PLIVET_SOURCE_DIR "/tests/core/engines/data/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The classifier's reply shape with the given display tags.
QString termsReply(const QStringList& displayTags)
{
    // The counter keeps the ids distinct: two tags get "tag.topic.t0" and "tag.topic.t1".
    QJsonArray tags;
    int i = 0;
    for (const QString& tag : displayTags)
        tags.append(QJsonObject{{"canonical_id", QStringLiteral("tag.topic.t%1").arg(i++)},
                                {"display_tag", tag},
                                {"multilingual_aliases", QJsonObject{{"en", tag}}},
                                {"description", "d"}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"tags", tags}}).toJson(QJsonDocument::Compact));
}

class LocalTaggingTest : public LocalEngineTest {
protected:
    // The language is set before any request because the classifier's message is worded in it and
    // most fixtures are English. If the assertion fails, GoogleTest skips the test body.
    void SetUp() override
    {
        LocalEngineTest::SetUp();
        Defaults::shared().setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        ASSERT_EQ(LanguageStore::shared().language(), AppLanguage::en);
        configure(server.url(QStringLiteral("/v1")));
    }
    // The backend is shared by the whole process, so it is put back to the default before the base
    // class cleans up; otherwise a scripted one would stay in place for the next test.
    void TearDown() override
    {
        MLXChat::setBackend(nullptr);
        LocalEngineTest::TearDown();
    }

    // Returns the path even if writing failed, since the failed expectation doesn't stop the test.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(Fixtures::writeFile(path, bytes));
        return path;
    }

    // Each call uses a new engine, so nothing kept in an engine object can carry over from one
    // file to the next.
    static Settled<QStringList> tags(const QString& path)
    {
        LocalInferenceProvider engine;
        return run(engine.extractTags(path));
    }

    // The user message of the native request, and that request's images.
    QString sentUserMessage(QJsonArray* images = nullptr) const
    {
        // The last request counts, so a test may ask several times and check after each. An
        // expectation does not leave the function, hence the separate return that keeps last() off
        // an empty list.
        const auto chats = server.requests(QStringLiteral("/api/chat"));
        EXPECT_FALSE(chats.isEmpty());
        if (chats.isEmpty()) return {};
        const QJsonArray messages = chats.last().json().value("messages").toArray();
        EXPECT_EQ(messages.size(), 2);
        EXPECT_EQ(messages[0].toObject(), (QJsonObject{{"role", "system"}, {"content", VaultAsker::classifierPrompt()}}));
        const QJsonObject user = messages[1].toObject();
        EXPECT_EQ(user.value("role"), QJsonValue("user"));
        // Native messages carry pictures in their own "images" list. If the key is missing this
        // gives an empty array, which is how the text test sees that no picture was sent.
        if (images) *images = user.value("images").toArray();
        return user.value("content").toString();
    }

    FakeModelServer server;
};

TEST_F(LocalTaggingTest, ATextFileSendsItsFirst4000Characters)
{
    // 10000 characters, each "é" written as e + combining accent (two code units).
    QString text;
    // Every tenth character is a line break, the rest take two code units. The first 4000
    // characters are thus 3600 * 2 + 400 = 7600 code units, and a limit that counted code units
    // would cut the text much earlier.
    for (int i = 0; i < 10000; ++i) text += (i % 10 == 9) ? QStringLiteral("\n") : QStringLiteral("e\u0301");
    const QString path = write("notes.txt", text.toUtf8());
    // The padded " cup " has to come back as "cup".
    server.on("POST", "/api/chat", nativeReply(termsReply({" cup ", "plate"})));

    const auto r = tags(path);
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_EQ(*r.value, (QStringList{"cup", "plate"}));

    QJsonArray images;
    const QString sent = sentUserMessage(&images);
    // The picture fixture ends right at the excerpt header, so with the file name exchanged it
    // serves as everything that precedes the excerpt of a text file.
    const QString header = fixture("tagging-request-image-en.txt").replace("photo.png", "notes.txt");
    ASSERT_TRUE(sent.startsWith(header));
    EXPECT_EQ(sent.mid(header.size()), Text::graphemePrefix(text, 4000));
    // Counting separately makes sure that the limit was really reached and that the comparison
    // above did not match two short texts.
    EXPECT_EQ(Text::graphemeCount(sent.mid(header.size())), 4000);
    EXPECT_TRUE(images.isEmpty());

    const QJsonObject body = server.requests("/api/chat").last().json();
    EXPECT_EQ(body.value("model"), QJsonValue("qwen3:8b"));
    EXPECT_EQ(body.value("think"), QJsonValue(false));
    EXPECT_EQ(body.value("stream"), QJsonValue(false));
    EXPECT_DOUBLE_EQ(body.value("options").toObject().value("temperature").toDouble(), 0.2);
}

TEST_F(LocalTaggingTest, APngGoesAsAJpegDataAddressFollowedByTheText)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const QString path = write("photo.png", png);
    // The expected data is the base64 of the file's own bytes: the picture is passed on without
    // being encoded anew, and just the address calls it JPEG.
    const QString base64 = QString::fromLatin1(png.toBase64());

    // The native dialect refuses; the compatible one answers.
    server.on("POST", "/api/chat", Response::json(QJsonObject{{"error", "unknown endpoint"}}, 404));
    server.on("POST", "/v1/chat/completions", chatReply(termsReply({"红色"})));
    // The native request goes first, and its 404 leads to the compatible one. Both are kept by the
    // server, so the same call lets the test check both message forms.
    const auto r = tags(path);
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_EQ(*r.value, QStringList{"红色"});

    // The message ends with the excerpt header: no text for a picture.
    const QString golden = fixture("tagging-request-image-en.txt");
    QJsonArray images;
    EXPECT_EQ(sentUserMessage(&images), golden);
    // The native list holds bare base64, without the "data:image/jpeg;base64," in front that the
    // compatible form needs.
    EXPECT_EQ(images, QJsonArray{base64});

    const auto compatible = server.requests("/v1/chat/completions");
    ASSERT_EQ(compatible.size(), 1);
    const QJsonArray messages = compatible[0].json().value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    const QJsonArray parts = messages[1].toObject().value("content").toArray();
    // Array comparison depends on order, so the picture must come before the text.
    EXPECT_EQ(parts, (QJsonArray{QJsonObject{{"type", "image_url"},
                                             {"image_url", QJsonObject{{"url", "data:image/jpeg;base64," + base64}}}},
                                 QJsonObject{{"type", "text"}, {"text", golden}}}));
    EXPECT_DOUBLE_EQ(compatible[0].json().value("temperature").toDouble(), 0.2);
}

TEST_F(LocalTaggingTest, TheTraditionalChineseMessage)
{
    // The language is passed in directly, so the English set in SetUp has no influence here.
    EXPECT_EQ(VaultAsker::classifierUserMessage("筆記.txt", "今天天氣很好，我們去爬山。", {}, std::nullopt, AppLanguage::zhHant),
              fixture("tagging-request-text-zh-Hant.txt"));
}

TEST_F(LocalTaggingTest, TextComesFromTheExtractor)
{
    // An empty array is a valid reply with no tags, so the calls below succeed and only the
    // message sent matters.
    server.on("POST", "/api/chat", nativeReply("[]"));

    // A Latin-1 page: the extractor reduces it to its text.
    const QString page = write("menu.html", QByteArray("<html><head><title>Caf\xe9</title></head><body><p>Men\xfc du jour</p></body></html>"));
    ASSERT_TRUE(tags(page).value);
    // The expected text comes from running the extractor on the same file, which ties the message
    // to its output without fixing the layout. The check on the next line keeps an empty
    // extraction from passing unnoticed.
    const QString extracted = DocumentExtractor::extract(page).text;
    ASSERT_TRUE(extracted.contains(QStringLiteral("Menü du jour"))) << extracted.toStdString();
    EXPECT_TRUE(sentUserMessage().endsWith("\nexcerpt:\n" + extracted));

    // Valid UTF-8 goes through the extractor as well (a file is never read whole for this).
    const QString utf8Page = write("plain.html", QByteArray("<p>Grüße</p>"));
    ASSERT_TRUE(tags(utf8Page).value);
    const QString utf8Text = DocumentExtractor::extract(utf8Page).text;
    EXPECT_TRUE(utf8Text.contains(QStringLiteral("Grüße"))) << utf8Text.toStdString();
    EXPECT_TRUE(sentUserMessage().endsWith("\nexcerpt:\n" + utf8Text));

    // Nothing extractable: the request still goes out, with an empty excerpt.
    const QString blob = write("blob.bin", QByteArray("\xff\xfe\xfd\x00\x01", 5));
    const auto r = tags(blob);
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_TRUE(sentUserMessage().endsWith("\nfilename: blob.bin\nlocal_tags: \nexcerpt:\n"));
    // One request for each of the three files: an empty tag list is not taken as a reason to try
    // the other dialect.
    EXPECT_EQ(server.requests("/api/chat").size(), 3);
}

TEST_F(LocalTaggingTest, PicturesAreRefusedByTheTextOnlyRuntimesAfterTheRead)
{
    Fixtures::makeJpeg(home.file("cat.jpg"), 4, 4);
    // Only the name is set; no model folder is placed and no backend installed. The refusal of
    // pictures must therefore come before the check that a model is downloaded, or the message
    // would be a different one.
    setMLXModel(QStringLiteral("mlx-community/Tiny-4bit"));
    for (const QString& runtime : {QStringLiteral("apple"), QStringLiteral("mlx")}) {
        configure(server.url("/v1"), runtime);
        const auto r = tags(home.file("cat.jpg"));
        if (runtime == "apple") {
            ASSERT_TRUE(holds<AppleSystemChat::AppleChatError>(r.error));
            EXPECT_EQ(describeEn(r.error), QStringLiteral("The Apple on-device model can't tag images; install a vision "
                                                          "model (e.g. qwen3.5-vl) in the runtime"));
        } else {
            ASSERT_TRUE(holds<MLXChat::MLXChatError>(r.error));
            EXPECT_EQ(describeEn(r.error), QStringLiteral("MLX text models can't tag images; install a vision model "
                                                          "(e.g. qwen3.5-vl) in the runtime"));
        }
        // The file is read first: a missing one fails as a read.
        EXPECT_TRUE(holds<FileError>(tags(home.file("missing.jpg")).error)) << runtime.toStdString();
    }
    // A working server address was configured each time, so zero requests shows that a refusal
    // does not fall back to the server.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LocalTaggingTest, TheOnDeviceRuntimeRefusesText)
{
    configure(server.url("/v1"), QStringLiteral("apple"));
    // The on-device runtime turns down text as well, so the refusal here is not about pictures.
    const auto r = tags(write("a.txt", "hello"));
    ASSERT_TRUE(holds<AppleSystemChat::AppleChatError>(r.error));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LocalTaggingTest, TheInProcessRuntimeAnswersText)
{
    auto backend = std::make_shared<ScriptedLmBackend>();
    // The reply has outer whitespace, a padded tag and an empty one. Of its three entries two
    // remain, "Tour Eiffel" and "Paris".
    backend->reply = QStringLiteral("\n [\" Tour Eiffel \", \"\", \"Paris\"] \n");
    MLXChat::setBackend(backend);
    const QString id = QStringLiteral("mlx-community/Tiny-4bit");
    // The model folder must exist under the same id that setMLXModel selects, otherwise the
    // session fails as not downloaded.
    placeModel(id);
    configure(server.url("/v1"), QStringLiteral("mlx"));
    setMLXModel(id);

    const QString path = write("visite.txt", "La tour Eiffel.");
    const auto r = tags(path);
    ASSERT_TRUE(r.value) << describeEn(r.error).toStdString();
    EXPECT_EQ(*r.value, (QStringList{"Tour Eiffel", "Paris"}));
    ASSERT_EQ(backend->sessions.size(), 1);
    EXPECT_EQ(backend->sessions[0]->instructions, VaultAsker::classifierPrompt());
    EXPECT_DOUBLE_EQ(backend->sessions[0]->parameters.temperature, 0.2);
    // The text has 15 characters, far below the limit of 4000, so the prompt ends with all of it.
    EXPECT_EQ(backend->sessions[0]->prompts,
              QStringList{fixture("tagging-request-image-en.txt").replace("photo.png", "visite.txt") + "La tour Eiffel."});

    // MLXChat works with this same backend object, so changing the reply is enough. A blank
    // generation is an error here, although parseTags itself would turn blank text into an empty
    // list.
    backend->reply = QStringLiteral(" \n ");
    const auto blank = run(LocalInferenceProvider().extractTags(path));
    ASSERT_TRUE(holds<MLXChat::MLXChatError>(blank.error));
    EXPECT_EQ(describeEn(blank.error), MLXChat::MLXChatError::of(MLXChat::MLXChatError::Kind::empty).localizedDescription(AppLanguage::en));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LocalTaggingTest, TheServerRoadRunsTheGuard)
{
    // The server is reachable, but the model's name ends in ":cloud". The guard has to act before
    // anything is sent, which the request count confirms.
    configure(server.url("/v1"), QStringLiteral("openai"), QStringLiteral("glm-4.6:cloud"));
    EXPECT_TRUE(holds<LocalOnlyViolation>(tags(write("a.txt", "hello")).error));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LocalTaggingTest, BothDialectsFailing)
{
    // A 500 leads to the compatible dialect just as the 404 did for the picture. When that fails
    // too, the caller gets LocalEngineOfflineError.
    server.on("POST", "/api/chat", Response::text("boom", 500));
    server.on("POST", "/v1/chat/completions", Response::json(QJsonObject{{"error", QJsonObject{{"message", "model \"qwen3:8b\" not found"}}}}, 404));
    const auto r = tags(write("a.txt", "hello"));
    ASSERT_TRUE(holds<LocalEngineOfflineError>(r.error)) << describeEn(r.error).toStdString();
    // The second dialect is tried once and not repeated.
    EXPECT_EQ(server.requests("/v1/chat/completions").size(), 1);
}

TEST(LocalTagReplies, Parsing)
{
    // The two raw strings form one JSON text. Its second term has a blank display tag and must be
    // dropped, even though its id is filled in.
    const QString twoTerms =
        R"({"tags":[{"canonical_id":"tag.place.eiffel","display_tag":"  Tour Eiffel \n","multilingual_aliases":{"en":"Eiffel Tower"},"description":"x"},)"
        R"({"canonical_id":"tag.place.paris","display_tag":"  ","multilingual_aliases":{},"description":""}]})";
    struct Case {
        QString reply;
        QStringList tags;
    };
    // The object form is found even inside a code fence or between sentences, and a plain array of
    // strings is accepted too. One entry that is not a string voids the whole array, so ["cup", 3]
    // gives nothing, and so does a "tags" list of bare strings. Replies that can't be used yield
    // an empty list, not an error.
    const Case cases[] = {
        {twoTerms, {"Tour Eiffel"}},
        {"```json\n" + twoTerms + "\n```", {"Tour Eiffel"}},
        {"Here you go: " + twoTerms + " Enjoy.", {"Tour Eiffel"}},
        {"  [\" Paris \", \"\", \"tour\", \"\\n\"]  ", {"Paris", "tour"}},
        {"cup, plate, fork", {}},
        {"[\"cup\", 3]", {}},
        {"{\"tags\": [\"cup\"]}", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LocalInferenceProvider::parseTags(c.reply), c.tags) << c.reply.toStdString();
}

}  // namespace
