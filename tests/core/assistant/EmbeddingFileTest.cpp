/*
 * Checks how the embedding cache is decoded and encoded, and how its vectors are multiplied. The
 * cache tests share a workspace root under a temporary home: they put a file at the path
 * VectorIndex gives, then compare what read returns, or compare the exact bytes save leaves. The
 * kernel test touches no files and holds the dot product implementations to one identical result.
 */
#include "assistant/CosineKernel.h"
#include "assistant/VectorIndex.h"

#include "Fixtures.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

class EmbeddingFileTest : public TempHomeTest {
protected:
    // Replaces the cache file on each call, so a table row sees only its own content. An empty
    // optional means the content was refused, while "{}" gives a cache with no records.
    std::optional<VectorIndex::Cache> readBack(const QByteArray& content)
    {
        Fixtures::writeFile(VectorIndex::filePath(root), content);
        return VectorIndex::read(root);
    }
    QString root = home.file(u"ws"_s);
};

TEST_F(EmbeddingFileTest, ReadsOnlyWholeRecords)
{
    const struct {
        QByteArray content;
        qsizetype records;  // -1: does not decode
    } table[] = {
        {"{}", 0},
        {" {\n \"k\" : { \"vector\" : [ 1 , -2.5e-1 ] , \"dim\" : 2 , \"hash\" : \"h\" } }\n", 1},
        {R"({"k":{"hash":"h","dim":2,"vector":[1,2],"model":{"name":["x",null,true]}}})", 1},  // other keys skipped
        {R"({"a":{"hash":"h","dim":0,"vector":[]},"a":{"hash":"g","dim":1,"vector":[3]}})", 1},
        {R"({"k":{"hash":"h","dim":2.0,"vector":[1,2]}})", 1},
        {R"({"k":{"hash":"h","vector":[1,2]}})", -1},
        {R"({"k":{"hash":"h","dim":2,"vector":[1,"2"]}})", -1},
        {R"({"k":{"hash":"h","dim":2.5,"vector":[1,2]}})", -1},
        {R"({"k":{"hash":7,"dim":2,"vector":[1,2]}})", -1},
        {R"({"k":{"hash":"h","dim":2,"vector":[01]}})", -1},
        {R"({"k":{"hash":"h","dim":2,"vector":[1,]}})", -1},
        {R"({"k":{"hash":"\ud800","dim":1,"vector":[1]}})", -1},  // a lone surrogate
        {"{\"k\":{\"hash\":\"a\tb\",\"dim\":1,\"vector\":[1]}}", -1},   // a raw control character
        {"{} trailing", -1},
        {"", -1},
        {"[]", -1},
    };
    for (const auto& row : table) {
        const auto cache = readBack(row.content);
        if (row.records < 0) {
            EXPECT_FALSE(cache) << row.content.toStdString();
        } else {
            ASSERT_TRUE(cache) << row.content.toStdString();
            EXPECT_EQ(cache->size(), row.records) << row.content.toStdString();
        }
    }

    // 1e39 lies beyond the float range and becomes infinity; -1e-50 is too small and becomes
    // negative zero. As -0.0f == 0.0f, the sign needs its own signbit check.
    const auto escaped = readBack(R"({"work\/a\u00e9\ud83d\ude00\"":{"hash":"h","dim":1,"vector":[1e39, -1e-50, 3.4028235e38]}})");
    ASSERT_TRUE(escaped);
    const VectorIndex::Record r = escaped->value(u"work/aé😀\""_s);
    EXPECT_EQ(r.vector.size(), 3);
    EXPECT_EQ(r.vector[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(r.vector[1], 0.0f);
    EXPECT_TRUE(std::signbit(r.vector[1]));
    EXPECT_EQ(r.vector[2], std::numeric_limits<float>::max());
    // The row count above cannot tell which duplicate survived; this shows that the later one
    // replaces the earlier.
    EXPECT_EQ(readBack(R"({"a":{"hash":"h","dim":0,"vector":[]},"a":{"hash":"g","dim":1,"vector":[3]}})")->value(u"a"_s),
              (VectorIndex::Record{u"g"_s, 1, {3}}));

    // A cache behind a link out of the workspace is not read.
    QDir().mkpath(home.file(u"outside/.plivet"_s));
    Fixtures::writeFile(home.file(u"outside/.plivet/embeddings.json"_s), "{}");
    // QFile::link does not overwrite, so the directory must go before the link can take its name.
    QDir(home.file(u"ws/.plivet"_s)).removeRecursively();
    ASSERT_TRUE(QFile::link(home.file(u"outside/.plivet"_s), home.file(u"ws/.plivet"_s)));
    EXPECT_FALSE(VectorIndex::read(root));
}

TEST_F(EmbeddingFileTest, WritesCompactlyWithTheShortestFloats)
{
    VectorIndex::Cache cache;
    cache.insert(u"workplace/a.md"_s, {u"00000000000000ff"_s, 4, {0.1f, -2.5f, 1e-5f, 123456792.0f}});
    cache.insert(u"workplace/b.md"_s, {u"h"_s, 0, {}});
    // JSON has no NaN, and the expected text leaves out this whole record although its key is
    // passed to save.
    cache.insert(u"workplace/c.md"_s, {u"h"_s, 1, {std::numeric_limits<float>::quiet_NaN()}});
    VectorIndex::save(cache, root, {u"workplace/a.md"_s, u"workplace/b.md"_s, u"workplace/c.md"_s});
    EXPECT_EQ(Fixtures::readFile(VectorIndex::filePath(root)),
              R"({"workplace\/a.md":{"hash":"00000000000000ff","dim":4,"vector":[0.1,-2.5,1e-05,123456792]},)"
              R"("workplace\/b.md":{"hash":"h","dim":0,"vector":[]}})");

    // Every float reads back as itself.
    std::mt19937 random(7);
    // Random bit patterns reach subnormals and extreme exponents that a range of values would
    // hardly hit. Infinities and NaN are skipped, hence a loop on size instead of a fixed number
    // of draws.
    std::uniform_int_distribution<quint32> bits;
    VectorIndex::Record wide{u"h"_s, 512, {}};
    while (wide.vector.size() < 512) {
        const quint32 b = bits(random);
        float f;
        std::memcpy(&f, &b, sizeof f);
        if (std::isfinite(f)) wide.vector.append(f);
    }
    VectorIndex::save({{u"k"_s, wide}}, root, {u"k"_s});
    EXPECT_EQ(VectorIndex::read(root)->value(u"k"_s), wide);
}

TEST(CosineKernel, KernelsAgreeBitForBit)
{
    std::mt19937 random(11);
    std::normal_distribution<float> normal;
    // The lengths cover empty input and leave remainders of 0, 1, 4, 7 and 15 after blocks of 16.
    for (std::size_t n : {0u, 1u, 7u, 15u, 16u, 17u, 100u, 768u, 1025u}) {
        std::vector<float> a(n), b(n);
        for (std::size_t i = 0; i < n; ++i) {
            a[i] = normal(random);
            b[i] = normal(random) * 1e3f;
        }
        // A product of two floats fits a double exactly, so only the additions round. Summation
        // order may therefore shift the result slightly, which the tolerance allows: about 1e-6
        // for a sum of 1000.
        double plain = 0;
        for (std::size_t i = 0; i < n; ++i) plain += double(a[i]) * double(b[i]);
        const double portable = CosineKernel::dotPortable(a.data(), b.data(), n);
        EXPECT_NEAR(portable, plain, 1e-9 * (1 + std::fabs(plain))) << n;
        // AVX2 instructions fault on a processor without them. Equality is exact here, so results
        // do not depend on the machine's kernel.
        if (CosineKernel::avx2Available()) {
            EXPECT_EQ(CosineKernel::dotAvx2(a.data(), b.data(), n), portable) << n;
        }
        EXPECT_EQ(CosineKernel::dot()(a.data(), b.data(), n), portable) << n;
    }
}

}  // namespace
