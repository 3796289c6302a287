/*
 * Reads config.json into an LmConfig and refuses settings it does not support. parse picks the
 * architecture first, then takes sizes, rope settings and quantization through small readers that
 * throw LmError. Some checks rest on earlier values: the key-value heads are bounded by the heads,
 * and the head size falls back on the hidden size. Stop ids are treated more loosely, since
 * unusable ones are skipped without an error. quantizationFor later answers for single modules
 * from what parse stored.
 */
#include "engines/lm/LmConfig.h"

#include "engines/lm/LmError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

[[noreturn]] void fail(const QString& what) { throw LmError(QStringLiteral("config.json: ") + what); }

int count(const QJsonObject& o, const char* key, std::optional<int> fallback, int low, int high)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Null counts as missing; a key with a wrong value fails even when there is a fallback.
    if (v.isUndefined() || v.isNull()) {
        if (fallback) return *fallback;
        fail(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
    }
    // A value that is not a number reads as NaN and fails. 32.0 passes and 32.5 does not, and the
    // range test comes before the cast, so the double fits an int.
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || std::floor(d) != d || d < low || d > high)
        fail(QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(QLatin1String(key)).arg(low).arg(high));
    return static_cast<int>(d);
}

double positive(const QJsonObject& o, const char* key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    const double d = v.toDouble(-1);
    if (!v.isDouble() || !std::isfinite(d) || d <= 0)
        fail(QStringLiteral("\"%1\" must be a positive number").arg(QLatin1String(key)));
    return d;
}

std::optional<bool> flag(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isBool()) return v.toBool();
    // No value means the file does not say, which is kept apart from false: parse passes it on for
    // "tie_word_embeddings" but reads it as false for the biases.
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    fail(QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
}

LmQuantization quantization(const QJsonObject& o, const QString& where)
{
    LmQuantization q;
    // A missing or non-numeric size reads as 0 and fails below; a missing mode counts as affine.
    const double bits = o.value(QLatin1String("bits")).toDouble(0);
    const double group = o.value(QLatin1String("group_size")).toDouble(0);
    if (bits != 4 && bits != 8)
        fail(QStringLiteral("%1: %2-bit weights are not supported (4 or 8)").arg(where).arg(bits));
    if (group != 32 && group != 64 && group != 128)
        fail(QStringLiteral("%1: groups of %2 are not supported (32, 64 or 128)").arg(where).arg(group));
    const QString mode = o.value(QLatin1String("mode")).toString(QStringLiteral("affine"));
    if (mode != QLatin1String("affine")) fail(QStringLiteral("%1: quantization mode \"%2\" is not supported").arg(where, mode));
    q.bits = static_cast<int>(bits);
    q.groupSize = static_cast<int>(group);
    return q;
}

void addEosIds(const QJsonValue& v, std::vector<int>* ids)
{
    // Anything but a whole number from 0 to below 2^30 is skipped, and a repeated id is kept once:
    // 2 in config.json and [2, 7] in generation_config.json give 2, 7.
    auto add = [ids](const QJsonValue& one) {
        const double d = one.toDouble(-1);
        if (one.isDouble() && d >= 0 && d < (1 << 30) && std::floor(d) == d) {
            const int id = static_cast<int>(d);
            if (std::find(ids->begin(), ids->end(), id) == ids->end()) ids->push_back(id);
        }
    };
    if (v.isArray())
        for (const QJsonValue& one : v.toArray()) add(one);
    else
        add(v);
}

}  // namespace

std::optional<LmQuantization> LmConfig::quantizationFor(const QString& modulePath) const
{
    const auto it = m_quantizationOverrides.constFind(modulePath);
    // The stored override may itself be empty, meaning this module is not quantized; that differs
    // from having no entry, where the general settings apply.
    if (it != m_quantizationOverrides.constEnd()) return *it;
    return m_quantization;
}

LmConfig LmConfig::parse(const QByteArray& bytes, const std::optional<QByteArray>& generationConfig)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) fail(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();

    LmConfig c;
    const QString type = o.value(QLatin1String("model_type")).toString();
    int defaultPositions = 32768;
    if (type == QLatin1String("llama")) {
        c.architecture = Architecture::llama;
        defaultPositions = 2048;
    } else if (type == QLatin1String("qwen2")) {
        c.architecture = Architecture::qwen2;
    } else if (type == QLatin1String("qwen3")) {
        c.architecture = Architecture::qwen3;
    } else {
        fail(QStringLiteral("model_type \"%1\" is not supported (llama, qwen2 or qwen3)").arg(type));
    }

    c.hiddenSize = count(o, "hidden_size", std::nullopt, 1, 65536);
    c.layers = count(o, "num_hidden_layers", std::nullopt, 1, 1024);
    c.heads = count(o, "num_attention_heads", std::nullopt, 1, 4096);
    c.kvHeads = count(o, "num_key_value_heads", c.heads, 1, c.heads);
    // With 32 heads and 8 key-value heads, 4 heads share each one; 5 would not divide.
    if (c.heads % c.kvHeads != 0) fail(QStringLiteral("the attention heads do not divide into key-value groups"));
    // 4096 over 32 heads gives 128. 1000 over 24 is not whole, so then "head_dim" must be in the
    // file.
    const bool splitEvenly = c.hiddenSize % c.heads == 0;
    c.headDim = count(o, "head_dim", splitEvenly ? std::optional<int>(c.hiddenSize / c.heads) : std::nullopt, 2, 4096);
    // Rotary position embedding turns the values in pairs.
    if (c.headDim % 2 != 0) fail(QStringLiteral("\"head_dim\" must be even"));
    c.intermediateSize = count(o, "intermediate_size", std::nullopt, 1, 1 << 20);
    c.vocabSize = count(o, "vocab_size", std::nullopt, 1, 1 << 22);
    c.maxPositions = count(o, "max_position_embeddings", defaultPositions, 1, 1 << 24);
    c.rmsNormEps = positive(o, "rms_norm_eps", 1e-6);
    c.ropeTheta = positive(o, "rope_theta", 10000);
    c.tieEmbeddings = flag(o, "tie_word_embeddings");
    // qwen2 has these biases whatever the file says; "attention_bias" is not even read then.
    c.attentionBias = c.architecture == Architecture::qwen2 || flag(o, "attention_bias").value_or(false);
    c.mlpBias = flag(o, "mlp_bias").value_or(false);

    const QJsonValue scaling = o.value(QLatin1String("rope_scaling"));
    if (scaling.isObject()) {
        const QJsonObject s = scaling.toObject();
        const QString kind = s.value(QLatin1String("rope_type")).toString(s.value(QLatin1String("type")).toString());
        if (kind == QLatin1String("llama3")) {
            Llama3Rope r;
            r.factor = positive(s, "factor", 1);
            r.lowFreqFactor = positive(s, "low_freq_factor", 1);
            r.highFreqFactor = positive(s, "high_freq_factor", 4);
            r.originalMaxPositions = count(s, "original_max_position_embeddings", 8192, 1, 1 << 24);
            // The defaults are 1 and 4, so a file giving only a low factor of 4 fails here.
            if (r.highFreqFactor <= r.lowFreqFactor) fail(QStringLiteral("rope_scaling: high_freq_factor must exceed low_freq_factor"));
            c.llama3Rope = r;
        } else if (kind != QLatin1String("default")) {
            fail(QStringLiteral("rope_scaling \"%1\" is not supported").arg(kind));
        }
    } else if (!scaling.isUndefined() && !scaling.isNull()) {
        fail(QStringLiteral("\"rope_scaling\" must be an object"));
    }

    QJsonValue quant = o.value(QLatin1String("quantization"));
    // The second key is read only when the first holds no object.
    if (!quant.isObject()) quant = o.value(QLatin1String("quantization_config"));
    if (quant.isObject()) {
        const QJsonObject q = quant.toObject();
        c.m_quantization = quantization(q, QStringLiteral("quantization"));
        // General settings and module entries share one object. An object entry overrides the
        // module's settings, false leaves the module unquantized, and true or a plain value such
        // as "bits" adds no entry.
        for (auto it = q.begin(); it != q.end(); ++it) {
            if (it.value().isObject())
                c.m_quantizationOverrides.insert(it.key(), quantization(it.value().toObject(), it.key()));
            else if (it.value().isBool() && !it.value().toBool())
                c.m_quantizationOverrides.insert(it.key(), std::nullopt);
        }
    }

    addEosIds(o.value(QLatin1String("eos_token_id")), &c.eosTokenIds);
    // Ids here add to those above rather than replace them; text that is not a JSON object adds
    // none.
    if (generationConfig) addEosIds(QJsonDocument::fromJson(*generationConfig).object().value(QLatin1String("eos_token_id")), &c.eosTokenIds);
    return c;
}
