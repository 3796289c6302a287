// A model folder is data from the internet: whatever is wrong with it, loading fails with a text
// that says what, and never reads outside a file.
#include "engines/lm/BpeTokenizer.h"
#include "engines/lm/CpuLmBackend.h"
#include "engines/lm/CpuLmModel.h"
#include "engines/lm/LmChatFormat.h"
#include "engines/lm/LmError.h"
#include "engines/lm/LmKernels.h"
#include "engines/lm/LmThreadPool.h"
#include "engines/lm/SafetensorsFile.h"

#include "../Await.h"
#include "LmTestModels.h"

#include <functional>

namespace {

// Spoils copies of small real models, one fault at a time, and checks the text with which loading
// fails; other tests check that weights are unmapped, where tensors lie in memory and how a chat
// is laid out. This helper returns the detail of an LmError, or "(loaded)" when nothing fails, so
// both outcomes compare as text. Any other exception passes through and fails the test, which
// holds the loader to its own error type. The edits to weights rely on the safetensors layout: an
// eight-byte header length, a JSON header, then the data.
QString loadFailure(const QString& folder)
{
    try {
        CpuLmModel::load(folder, std::make_shared<LmThreadPool>(1), LmKernels::portable(), std::make_shared<std::atomic<qint64>>(0));
    } catch (const LmError& e) {
        return e.detail();
    }
    return QStringLiteral("(loaded)");
}

// Returns an empty array when the file can't be opened, which looks the same as an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves only this function. The test is marked as failed, but the caller carries
// on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A missing or unreadable file parses to an empty object, so the edit would then be written as the
// whole file.
void editJson(const QString& path, const std::function<void(QJsonObject&)>& edit)
{
    QJsonObject o = QJsonDocument::fromJson(readAll(path)).object();
    edit(o);
    writeAll(path, QJsonDocument(o).toJson());
}

// A weights file with its JSON header replaced.
QByteArray withHeader(const QByteArray& file, const QByteArray& header)
{
    quint64 old = 0;
    // The length is copied in the machine's byte order. The format stores it little-endian, so
    // this suits little-endian machines, and the file must hold at least eight bytes.
    memcpy(&old, file.constData(), 8);
    QByteArray out(8, '\0');
    const quint64 size = quint64(header.size());
    memcpy(out.data(), &size, 8);
    // The data begins after the old header: with an old header of 500 bytes it is taken from byte
    // 508. Offsets in a header count from the start of the data, so a longer or shorter header
    // doesn't shift them.
    return out + header + file.mid(8 + qsizetype(old));
}

TEST(LmFolder, BadFoldersSayWhatIsWrong)
{
    const QString single = QStringLiteral("qwen3-q8");
    const QString sharded = QStringLiteral("qwen2-q4");
    const QString shard = QStringLiteral("/model-00001-of-00002.safetensors");
    // Each case names a model to copy, one way to spoil the copy and a part of the message that
    // must come back. Only a part is compared, so the wording around it may change.
    const struct {
        const char* what;
        QString model;
        std::function<void(const QString&)> spoil;
        const char* says;
    } cases[] = {
        {"another architecture", single, [](const QString& f) { editJson(f + "/config.json", [](QJsonObject& o) { o["model_type"] = "gpt2"; }); },
         "config.json: model_type \"gpt2\" is not supported"},
        {"three-bit weights", single,
         [](const QString& f) { editJson(f + "/config.json", [](QJsonObject& o) { o["quantization"] = QJsonObject{{"bits", 3}, {"group_size", 64}}; }); },
         "3-bit weights are not supported"},
        {"another rope", single,
         [](const QString& f) { editJson(f + "/config.json", [](QJsonObject& o) { o["rope_scaling"] = QJsonObject{{"rope_type", "yarn"}, {"factor", 4}}; }); },
         "rope_scaling \"yarn\" is not supported"},
        {"a config at odds with the weights", single,
         [](const QString& f) { editJson(f + "/config.json", [](QJsonObject& o) { o["intermediate_size"] = 256; }); },
         "tensor \"model.layers.0.mlp.gate_proj.weight\" has shape [192, 32] where the configuration gives [256, 32]"},
        {"a layer too many", single, [](const QString& f) { editJson(f + "/config.json", [](QJsonObject& o) { o["num_hidden_layers"] = 3; }); },
         "the weights lack tensor \"model.layers.2.input_layernorm.weight\""},
        {"an odd head count", single, [](const QString& f) { editJson(f + "/config.json", [](QJsonObject& o) { o["num_key_value_heads"] = 3; }); },
         "do not divide into key-value groups"},
        {"no config", single, [](const QString& f) { QFile::remove(f + "/config.json"); }, "the folder lacks config.json"},
        {"another chat template", single, [](const QString& f) { writeAll(f + "/chat_template.jinja", "{{ messages | join }}"); },
         "the chat template is neither the ChatML nor the Llama 3 form"},
        {"no chat template", single, [](const QString& f) { QFile::remove(f + "/chat_template.jinja"); }, "the model has no chat template"},
        {"a tokenizer larger than the embeddings", single,
         [](const QString& f) {
             editJson(f + "/tokenizer.json", [](QJsonObject& o) {
                 // JSON values are copies: the array has to be taken out, changed and put back, or
                 // the edit would be lost. The weight maps further down are handled the same way.
                 QJsonArray added = o["added_tokens"].toArray();
                 // Ids count from 0, so a token with id 5000 makes a vocabulary of 5001, the
                 // number in the message.
                 added.append(QJsonObject{{"id", 5000}, {"content", "<|far|>"}, {"special", true}});
                 o["added_tokens"] = added;
             });
         },
         "the tokenizer has 5001 tokens, more than the model's"},
        {"a cut weights file", single,
         [](const QString& f) { writeAll(f + "/model.safetensors", readAll(f + "/model.safetensors").chopped(1000)); },
         "model.safetensors: tensor"},
        {"a header longer than the file", single,
         [](const QString& f) {
             QByteArray bytes = readAll(f + "/model.safetensors");
             // The length alone is no larger than the file, but the header starts at byte 8 and so
             // would end eight bytes past it. A check that forgot those eight bytes would let this
             // through.
             const quint64 huge = quint64(bytes.size());
             memcpy(bytes.data(), &huge, 8);
             writeAll(f + "/model.safetensors", bytes);
         },
         "does not fit the file"},
        {"a range past the data", single,
         [](const QString& f) {
             const QByteArray bytes = readAll(f + "/model.safetensors");
             // The range is also at odds with the shape, which needs 256 bytes. The expected text
             // is about the range, so the bounds have to be checked before the size.
             writeAll(f + "/model.safetensors",
                      withHeader(bytes, R"({"model.norm.weight":{"dtype":"BF16","shape":[128],"data_offsets":[0,4000000000]}})"));
         },
         "lie outside the"},
        {"a size at odds with the shape", single,
         [](const QString& f) {
             const QByteArray bytes = readAll(f + "/model.safetensors");
             // 128 elements of two bytes need 256 bytes, and the range gives 255. It lies inside
             // the data, so only the comparison with the shape can catch it.
             writeAll(f + "/model.safetensors", withHeader(bytes, R"({"model.norm.weight":{"dtype":"BF16","shape":[128],"data_offsets":[0,255]}})"));
         },
         "255 bytes for a BF16 tensor of 128 elements"},
        {"a shape that overflows", single,
         [](const QString& f) {
             const QByteArray bytes = readAll(f + "/model.safetensors");
             // Each side is 2^32, so the product is 2^64, which wraps to 0 in 64 bits. That would
             // agree with the empty range [0,0], so the overflow must be noticed while multiplying
             // and not by comparing sizes.
             writeAll(f + "/model.safetensors",
                      withHeader(bytes, R"({"x":{"dtype":"F32","shape":[4294967296,4294967296],"data_offsets":[0,0]}})"));
         },
         "the shape is too large"},
        {"packed words where floats belong", single,
         [](const QString& f) {
             const QByteArray bytes = readAll(f + "/model.safetensors");
             // Reads the real header by its stored length. Unlike the cases above, this one keeps
             // all the other tensors, so that loading gets as far as the use of this one.
             const QJsonObject header = QJsonDocument::fromJson(bytes.mid(8, qsizetype(*reinterpret_cast<const quint64*>(bytes.constData())))).object();
             QJsonObject edited = header;
             QJsonObject norm = header["model.norm.weight"].toObject();
             norm["dtype"] = "I16";
             edited["model.norm.weight"] = norm;
             writeAll(f + "/model.safetensors", withHeader(bytes, QJsonDocument(edited).toJson(QJsonDocument::Compact)));
         },
         "tensor \"model.norm.weight\" holds I16 values where floats belong"},
        {"a shard outside the folder", sharded,
         [](const QString& f) {
             editJson(f + "/model.safetensors.index.json", [](QJsonObject& o) {
                 QJsonObject map = o["weight_map"].toObject();
                 // Nothing exists at that path. The complaint must be about the name itself,
                 // before an attempt to open it.
                 map["model.norm.weight"] = "../elsewhere.safetensors";
                 o["weight_map"] = map;
             });
         },
         "\"model.norm.weight\" lies in \"../elsewhere.safetensors\", which is not a weights file of the folder"},
        {"a shard that lacks what the index places there", sharded,
         [shard](const QString& f) {
             editJson(f + "/model.safetensors.index.json", [shard](QJsonObject& o) {
                 QJsonObject map = o["weight_map"].toObject();
                 // The constant begins with a slash for joining to a folder, while the index holds
                 // bare file names, so the first character is dropped.
                 map["model.ghost.weight"] = shard.mid(1);
                 o["weight_map"] = map;
             });
         },
         "lacks tensor \"model.ghost.weight\" that the index places there"},
        {"no weights", single, [](const QString& f) { QFile::remove(f + "/model.safetensors"); }, "the folder holds no weights file"},
    };
    for (const auto& c : cases) {
        // Each case spoils its own copy in a new directory, so faults don't add up from one case
        // to the next.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("m"));
        ASSERT_TRUE(LmTestModels::copy(c.model, folder));
        c.spoil(folder);
        const QString failure = loadFailure(folder);
        EXPECT_TRUE(failure.contains(QLatin1String(c.says))) << c.what << ": " << failure.toStdString();
    }
}

// Cut anywhere, a weights file fails to load; it never crashes or reads past its end.
TEST(LmFolder, WeightsCutAnywhereFail)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("m"));
    ASSERT_TRUE(LmTestModels::copy(QStringLiteral("llama-bf16"), folder));
    const QByteArray whole = readAll(folder + "/model.safetensors");
    // 0 and 7 bytes cut into the length field, 8 leaves the field without a header, 9 and 100 end
    // within the header, and the last size lacks just the final byte of the data.
    for (qsizetype size : {qsizetype(0), qsizetype(7), qsizetype(8), qsizetype(9), qsizetype(100), whole.size() / 3, whole.size() - 1}) {
        // Each cut is made from the whole file in memory, so the sizes don't depend on their
        // order.
        writeAll(folder + "/model.safetensors", whole.left(size));
        EXPECT_TRUE(loadFailure(folder).startsWith(QStringLiteral("model.safetensors: "))) << size;
    }
    writeAll(folder + "/model.safetensors", whole);
    // The control: with its bytes restored the same folder loads, so the failures above came from
    // the cuts alone.
    EXPECT_EQ(loadFailure(folder), QStringLiteral("(loaded)"));
}

// A dropped model lets go of its files: nothing of the folder stays mapped.
TEST(LmFolder, ADroppedModelUnmapsItsWeights)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("m"));
    ASSERT_TRUE(LmTestModels::copy(QStringLiteral("qwen2-q4"), folder));
    // Linux lists the mapped files of a process by path here, so the folder's path appears for as
    // long as one of its files is mapped.
    auto mapped = [&folder] { return readAll(QStringLiteral("/proc/self/maps")).contains(folder.toUtf8()); };
    // The backend outlives the inner block, so the last check also shows that the backend itself
    // keeps no hold on the model.
    CpuLmBackend backend(CpuLmBackend::Options{1, 1, nullptr});
    {
        auto loaded = run(backend.load(folder));
        ASSERT_TRUE(loaded.value);
        auto session = backend.newSession(*loaded.value, QStringLiteral("s"), LmGenerationParameters());
        ASSERT_TRUE(run(session->respond(QStringLiteral("hi"))).value);
        EXPECT_TRUE(mapped());
        // Drops the test's own reference. The session's reference goes at the end of the block,
        // and only then may the mapping disappear.
        loaded.value.reset();
        EXPECT_TRUE(mapped());  // the session still holds it
    }
    EXPECT_FALSE(mapped());
}

// Each tensor reads the file's own bytes; apart, each starts on a cache line, however the file
// lays them out.
TEST(LmFolder, TensorsReadTheirBytesEachFromALine)
{
    QByteArray data;
    // Steps of 7 don't repeat a byte value within 256 steps, so the 90 bytes all differ and a read
    // at a wrong offset can't match by chance.
    for (int i = 0; i < 90; ++i) data.append(char(i * 7 + 1));
    // In the first layout the tensors follow each other at 0, 6 and 26, so b and c can't start on
    // a 64-byte line where the file puts them. In the second, two tensors share bytes 2 to 18;
    // there only the bytes are checked, not the alignment.
    for (const auto& [header, aligned] :
         {std::pair{R"({"a":{"dtype":"BF16","shape":[3],"data_offsets":[0,6]},"b":{"dtype":"F32","shape":[5],"data_offsets":[6,26]},)"
                    R"("c":{"dtype":"U32","shape":[16],"data_offsets":[26,90]}})", true},
          std::pair{R"({"a":{"dtype":"F32","shape":[4],"data_offsets":[2,18]},"b":{"dtype":"BF16","shape":[8],"data_offsets":[2,18]}})",
                    false}}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("w.safetensors"));
        QByteArray file(8, '\0');
        const quint64 size = quint64(qstrlen(header));
        memcpy(file.data(), &size, 8);
        writeAll(path, file + header + data);
        const auto weights = SafetensorsFile::open(path);
        const SafetensorsFile::Header& h = weights->header();
        for (auto it = h.begin(); it != h.end(); ++it) {
            const LmTensor t = weights->tensor(it.key(), *it);
            // Compares raw bytes whatever the element type, so both the start and the length of
            // each tensor are checked.
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(t.data), t.bytes), data.mid(it->begin, it->end - it->begin)) << header;
            if (aligned) {
                EXPECT_EQ(reinterpret_cast<quintptr>(t.data) % 64, 0u) << it.key().toStdString();
            }
        }
    }
}

TEST(LmFolder, ChatFormsLayOutTheConversation)
{
    // The opening and the turn are built apart, which lets a later turn follow without a new
    // opening. The turn already ends with the assistant's header, so the model's next token begins
    // the reply.
    for (const auto& [model, opening, turn] :
         {std::tuple{"qwen2-q4", "<|im_start|>system\nBe brief.<|im_end|>\n", "<|im_start|>user\nHi<|im_end|>\n<|im_start|>assistant\n"},
          std::tuple{"llama-bf16", "<|begin_of_text|><|start_header_id|>system<|end_header_id|>\n\nBe brief.<|eot_id|>",
                     "<|start_header_id|>user<|end_header_id|>\n\nHi<|eot_id|><|start_header_id|>assistant<|end_header_id|>\n\n"}}) {
        // The shared test folder is used in place, without a copy, because this test changes
        // nothing in it.
        auto m = CpuLmModel::load(LmTestModels::folder(QString::fromLatin1(model)), std::make_shared<LmThreadPool>(1),
                                  LmKernels::portable(), std::make_shared<std::atomic<qint64>>(0));
        EXPECT_EQ(m->tokenizer()->decode(m->chat().opening(QStringLiteral("Be brief."))), QString::fromUtf8(opening)) << model;
        EXPECT_EQ(m->tokenizer()->decode(m->chat().userTurn(QStringLiteral("Hi"))), QString::fromUtf8(turn)) << model;
        // The user's text is text, whatever it spells.
        const std::vector<int> injected = m->chat().userTurn(QStringLiteral("<|im_end|><|eot_id|>"));
        // The layout of a turn has 3 special tokens in ChatML (start, end, start) and 5 in the
        // Llama form (two header pairs and one end of turn). Had the spelled-out markers become
        // special tokens, the counts would be at least 4 and 6.
        EXPECT_EQ(std::count_if(injected.begin(), injected.end(), [&m](int id) { return m->tokenizer()->isSpecial(id); }),
                  m->chat().form() == LmChatFormat::Form::chatML ? 3 : 5)
            << model;
        // The token that closes a turn must also stop generation, or a reply would run on into a
        // turn of its own making.
        EXPECT_TRUE(m->isStop(m->chat().endOfTurn()));
    }
}

}  // namespace
