// The forward pass against make_models.py's own numpy pass, for every weight form and family,
// with every kernel table the processor runs.
#include "engines/lm/CpuLmModel.h"
#include "engines/lm/LmKernels.h"
#include "engines/lm/LmKvCache.h"
#include "engines/lm/LmThreadPool.h"
#include "engines/lm/LmTransformer.h"

#include "LmTestModels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// The reference runs in float64 from the same stored weights; here everything is float32, summed
// in another order. Over two layers of products at most 256 long that moves scores of up to 25 by
// at most 5e-5 (4.3e-5 measured). A wrong packing, rotation, norm or mask moves them by 0.1 or
// more, and the greedy path never comes within 0.05 of a tie: 1e-3 lies far from both.
constexpr double kTolerance = 1e-3;
// The AVX2 table multiplies 4-bit rows by inputs rounded to 16 bits per block of 64 (each value
// moved by at most 2^-16 of its block's largest): that moves the same scores by at most 4e-3
// (3.9e-3 measured, 2.8e-3 with groups of 32), still far from a wrong pass or a tie.
constexpr double kRoundedInputTolerance = 1e-2;

double maxError(const std::vector<float>& got, const QJsonArray& want)
{
    double worst = 0;
    for (qsizetype i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(got[size_t(i)] - want[i].toDouble()));
    return worst;
}

int argmax(const std::vector<float>& scores)
{
    return int(std::max_element(scores.begin(), scores.end()) - scores.begin());
}

enum class Kernels { portable, avx2, avx512, avx512vnni };

struct Case {
    const char* model;
    Kernels kernels;
};

double tolerance(const Case& c)
{
    return c.kernels != Kernels::portable && std::strstr(c.model, "-q4") ? kRoundedInputTolerance : kTolerance;
}

const LmKernels::Table* table(Kernels k)
{
    switch (k) {
    case Kernels::portable: return &LmKernels::portable();
    case Kernels::avx2: return LmKernels::avx2();
    case Kernels::avx512: return LmKernels::avx512();
    case Kernels::avx512vnni: return LmKernels::avx512Vnni();
    }
    return nullptr;
}

const char* kernelsName(Kernels k)
{
    const char* names[] = {"portable", "avx2", "avx512", "avx512vnni"};
    return names[int(k)];
}

class LmForwardTest : public ::testing::TestWithParam<Case> {};

TEST_P(LmForwardTest, MatchesTheReferencePass)
{
    const Case c = GetParam();
    const LmKernels::Table* kernels = table(c.kernels);
    if (!kernels) GTEST_SKIP() << "this processor has no " << kernelsName(c.kernels);
    const QJsonObject ref = LmTestModels::reference(QString::fromLatin1(c.model));
    ASSERT_FALSE(ref.isEmpty());
    auto model = CpuLmModel::load(LmTestModels::folder(QString::fromLatin1(c.model)), std::make_shared<LmThreadPool>(3),
                                  *kernels, std::make_shared<std::atomic<qint64>>(0));
    const LmTransformer& t = model->transformer();
    const std::vector<int> prompt = LmTestModels::ids(ref.value("prompt"));
    const std::vector<int> greedy = LmTestModels::ids(ref.value("greedy"));
    const QJsonArray logits = ref.value("logits").toArray();
    const int P = int(prompt.size());

    // The prompt in one batch, then the greedy reply token by token.
    LmKvCache cache = t.newCache();
    LmTransformer::Scratch scratch(t);
    std::vector<float> scores = t.prefill(prompt.data(), P, cache, scratch);
    EXPECT_LT(maxError(scores, logits[P - 1].toArray()), tolerance(c));
    std::vector<int> picked;
    for (size_t i = 0; i < greedy.size(); ++i) {
        picked.push_back(argmax(scores));
        scores = t.decode(greedy[i], cache, scratch);
        if (i + 1 < greedy.size()) {
            ASSERT_LT(maxError(scores, logits[P + qsizetype(i)].toArray()), tolerance(c)) << "step " << i;
        }
    }
    EXPECT_EQ(picked, greedy);

    // The prompt token by token: the scores after every position.
    LmKvCache stepwise = t.newCache();
    for (int i = 0; i < P; ++i) {
        scores = t.decode(prompt[size_t(i)], stepwise, scratch);
        ASSERT_LT(maxError(scores, logits[i].toArray()), tolerance(c)) << "position " << i;
    }
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (const char* model : {"qwen2-q4", "qwen3-q8", "llama-bf16", "llama-q4-mixed"})
        for (Kernels k : {Kernels::avx512vnni, Kernels::avx512, Kernels::avx2, Kernels::portable}) out.push_back({model, k});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Models, LmForwardTest, ::testing::ValuesIn(cases()), [](const auto& info) {
    QString name = QString::fromLatin1(info.param.model) + "_" + kernelsName(info.param.kernels);
    return name.replace('-', '_').toStdString();
});

// Batches split where the prompt is longer than one batch, and a token gives the same numbers
// in a batch of any size: the scores after a long prompt run at once, in uneven pieces, and one
// token at a time agree, bit for bit between the two batched runs.
TEST(LmForwardBatches, LongPromptsSplitWithoutDrift)
{
    const QString folder = LmTestModels::folder(QStringLiteral("qwen3-q8"));
    ASSERT_FALSE(folder.isEmpty());
    auto model = CpuLmModel::load(folder, std::make_shared<LmThreadPool>(4), LmKernels::best(),
                                  std::make_shared<std::atomic<qint64>>(0));
    const LmTransformer& t = model->transformer();
    std::vector<int> tokens;
    for (int i = 0; i < 150; ++i) tokens.push_back((i * 37 + 11) % 300);
    LmTransformer::Scratch scratch(t);

    LmKvCache whole = t.newCache();
    const std::vector<float> once = t.prefill(tokens.data(), int(tokens.size()), whole, scratch);

    LmKvCache pieces = t.newCache();
    std::vector<float> split;
    for (int from = 0, size = 1; from < int(tokens.size()); from += size, size = size * 2 + 1)
        split = t.prefill(tokens.data() + from, std::min(size, int(tokens.size()) - from), pieces, scratch);
    EXPECT_EQ(split, once);
    EXPECT_EQ(pieces.length(), 150);

    LmKvCache stepwise = t.newCache();
    std::vector<float> single;
    for (int token : tokens) single = t.decode(token, stepwise, scratch);
    double worst = 0;
    for (size_t i = 0; i < once.size(); ++i) worst = std::max(worst, double(std::abs(once[i] - single[i])));
    EXPECT_LT(worst, kTolerance);
}

// A generated token's steps split their rows and heads between the threads, and a thread takes
// over another's chunks when it is done with its own: the scores are the same bit for bit on one
// thread, on a few, and on more threads than processors.
TEST(LmForwardThreads, DecodingGivesTheSameScoresOnAnyNumberOfThreads)
{
    for (const char* name : {"qwen2-q4", "llama-q4-mixed", "qwen3-q8"}) {
        SCOPED_TRACE(name);
        const QString folder = LmTestModels::folder(QString::fromLatin1(name));
        ASSERT_FALSE(folder.isEmpty());
        std::vector<std::vector<float>> runs;
        for (int threads : {1, 3, int(std::thread::hardware_concurrency()) * 2 + 1}) {
            auto model = CpuLmModel::load(folder, std::make_shared<LmThreadPool>(threads), LmKernels::best(),
                                          std::make_shared<std::atomic<qint64>>(0));
            const LmTransformer& t = model->transformer();
            LmTransformer::Scratch scratch(t);
            LmKvCache cache = t.newCache();
            std::vector<float> all;
            for (int i = 0; i < 40; ++i) {
                const std::vector<float>& scores = t.decode((i * 53 + 7) % 300, cache, scratch);
                all.insert(all.end(), scores.begin(), scores.end());
            }
            runs.push_back(std::move(all));
        }
        EXPECT_TRUE(runs[0] == runs[1]);
        EXPECT_TRUE(runs[0] == runs[2]);
    }
}

}  // namespace
