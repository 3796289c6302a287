/*
 * Builds a model from its folder and keeps what its sessions share. load reads the configuration,
 * then the tokenizer, then the chat form, which needs the tokenizer, and opens the weights last,
 * so unusable small files fail before the large ones are opened. Once loaded, only the stored
 * opening and the prompt-token count change, the first under a lock and the second atomically.
 */
#include "engines/lm/CpuLmModel.h"

#include "engines/lm/BpeTokenizer.h"
#include "engines/lm/LmConfig.h"
#include "engines/lm/LmError.h"
#include "engines/lm/LmFolder.h"
#include "engines/lm/LmTransformer.h"
#include "engines/lm/LmWeights.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

constexpr qint64 kMaxConfigBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxTokenizerBytes = 64 * 1024 * 1024;
constexpr qint64 kMaxTokenizerConfigBytes = 16 * 1024 * 1024;

QByteArray required(const QString& folder, const QString& name, qint64 maxBytes)
{
    // For files the model cannot do without: no value becomes a failure here, while optional files
    // go through LmFolder::read directly.
    const auto bytes = LmFolder::read(folder, name, maxBytes);
    if (!bytes) throw LmError(QStringLiteral("the folder lacks %1").arg(name));
    return *bytes;
}

// A token named in "tokenizer_config.json": its text, or an object with "content".
QString tokenText(const QJsonValue& v)
{
    return v.isObject() ? v.toObject().value(QLatin1String("content")).toString() : v.toString();
}

// The chat template: "chat_template" of the tokenizer configuration (a text, or a list of named
// templates of which "default" or else the first serves), else "chat_template.jinja".
QString chatTemplate(const QString& folder, const QJsonObject& tokenizerConfig)
{
    const QJsonValue t = tokenizerConfig.value(QLatin1String("chat_template"));
    if (t.isString()) return t.toString();
    if (t.isArray()) {
        const QJsonArray list = t.toArray();
        // A "default" entry wins wherever it stands in the list; the first entry serves only after
        // the whole list was searched.
        for (const QJsonValue& entry : list)
            if (entry.toObject().value(QLatin1String("name")).toString() == QLatin1String("default"))
                return entry.toObject().value(QLatin1String("template")).toString();
        if (!list.isEmpty()) return list.first().toObject().value(QLatin1String("template")).toString();
    }
    const auto file = LmFolder::read(folder, QStringLiteral("chat_template.jinja"), kMaxConfigBytes);
    return file ? QString::fromUtf8(*file) : QString();
}

}  // namespace

CpuLmModel::~CpuLmModel() = default;

std::shared_ptr<CpuLmModel> CpuLmModel::load(const QString& folder, std::shared_ptr<LmThreadPool> pool,
                                             const LmKernels::Table& kernels,
                                             std::shared_ptr<std::atomic<qint64>> promptTokenCount)
{
    std::shared_ptr<CpuLmModel> m(new CpuLmModel);
    m->m_promptTokenCount = std::move(promptTokenCount);
    try {
        const LmConfig config = LmConfig::parse(required(folder, QStringLiteral("config.json"), kMaxConfigBytes),
                                                LmFolder::read(folder, QStringLiteral("generation_config.json"), kMaxConfigBytes));
        m->m_tokenizer = BpeTokenizer::fromJson(required(folder, QStringLiteral("tokenizer.json"), kMaxTokenizerBytes));
        const QJsonObject tokenizerConfig =
            QJsonDocument::fromJson(LmFolder::read(folder, QStringLiteral("tokenizer_config.json"), kMaxTokenizerConfigBytes)
                                        .value_or(QByteArray()))
                .object();
        m->m_chat = LmChatFormat::recognise(chatTemplate(folder, tokenizerConfig), m->m_tokenizer);
        // size is the highest id plus one: with 100 embeddings, ids 0 to 99 have a row, so a size
        // of 101 is refused. A smaller tokenizer passes, leaving some embeddings without a token.
        if (m->m_tokenizer->size() > config.vocabSize)
            throw LmError(QStringLiteral("the tokenizer has %1 tokens, more than the model's %2 embeddings")
                              .arg(m->m_tokenizer->size())
                              .arg(config.vocabSize));

        // Several sources may name the same token; a duplicate changes nothing, since isStop only
        // asks whether the token occurs.
        m->m_stops = config.eosTokenIds;
        if (const auto eos = m->m_tokenizer->id(tokenText(tokenizerConfig.value(QLatin1String("eos_token")))))
            m->m_stops.push_back(*eos);
        m->m_stops.push_back(m->m_chat->endOfTurn());

        m->m_weights = LmWeights::open(folder);
        // The transformer is built over weights this model owns; m_weights is declared before it
        // and so destroyed after it.
        m->m_transformer = std::make_unique<LmTransformer>(config, *m->m_weights, std::move(pool), kernels);
    } catch (const LmError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw LmError(QStringLiteral("not enough memory to load the model"));
    }
    return m;
}

bool CpuLmModel::isStop(int token) const { return std::find(m_stops.begin(), m_stops.end(), token) != m_stops.end(); }

int CpuLmModel::contextLength() const { return m_transformer->config().maxPositions; }

std::optional<LmKvCache> CpuLmModel::cachedOpening(const std::vector<int>& opening) const
{
    // Sessions run on their own workers, so one may store while another looks up. The whole token
    // sequence is compared.
    std::lock_guard lock(m_openingLock);
    if (!m_openingCache || m_opening != opening) return std::nullopt;
    return m_openingCache->prefix(static_cast<int>(opening.size()));
}

void CpuLmModel::storeOpening(std::vector<int> opening, LmKvCache cache)
{
    // There is one slot, so two system texts used in turn replace each other. Tokens and cache
    // change under the same lock and thus stay a pair.
    std::lock_guard lock(m_openingLock);
    m_opening = std::move(opening);
    m_openingCache = std::move(cache);
}
