/*
 * Checks how model presets are shown and recommended, and how the machine's facts behind that
 * choice are obtained. A processor brand is mapped to a memory bandwidth; the bandwidth drives the
 * speed estimates and, together with the memory size, picks the preset. The brand is parsed from
 * processor text, taken from fixture files or from the running machine. The source of the facts is
 * shared by the whole process, so the test that replaces it also puts it back.
 */
#include "engines/MLXMachine.h"
#include "engines/MLXPresets.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// Gives empty bytes when the file can't be opened, so the caller has to check for that before
// trusting a result: a missing brand is a valid outcome too.
QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(PLIVET_SOURCE_DIR "/tests/core/engines/data/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the order of all(), which is what lets a test pick an entry by index: 0 is the 4B model, 2
// the 14B one.
QStringList entries(int bandwidth, const QString& recommended, AppLanguage lang = AppLanguage::en)
{
    QStringList out;
    for (const MLXPreset& p : MLXPresets::all()) out.append(MLXPresets::menuEntryText(p, bandwidth, recommended, lang));
    return out;
}

TEST(MLXPresets, MenuEntriesByteForByte)
{
    const QString small = MLXPresets::defaultID();
    EXPECT_EQ(small, "mlx-community/Qwen3-4B-Instruct-2507-4bit");
    // The speed is bandwidth divided by size, cut and not rounded: 100 / 2.3 = 43.4 gives 43, and
    // at 200 below 86.9 gives 86.
    EXPECT_EQ(entries(100, small), (QStringList{u("Qwen3 4B · 2.3GB · ~43 字/秒（Recommended）"),
                                                 u("Qwen3 8B · 4.7GB · ~21 字/秒"), u("Qwen3 14B · 8.7GB · ~11 字/秒")}));
    EXPECT_EQ(entries(200, "mlx-community/Qwen3-8B-4bit"),
              (QStringList{u("Qwen3 4B · 2.3GB · ~86 字/秒"), u("Qwen3 8B · 4.7GB · ~42 字/秒（Recommended）"),
                           u("Qwen3 14B · 8.7GB · ~22 字/秒")}));
    EXPECT_EQ(entries(400, "mlx-community/Qwen3-14B-4bit", AppLanguage::ja).value(2),
              u("Qwen3 14B · 8.7GB · ~45 字/秒（おすすめ）"));
    // With no recommended id, no entry gets the mark.
    EXPECT_EQ(entries(400, QString()).value(0), u("Qwen3 4B · 2.3GB · ~173 字/秒"));
}

TEST(MLXPresets, NamesAndSpeedCaptionOnlyForExactIds)
{
    const QString small = MLXPresets::defaultID();
    EXPECT_EQ(MLXPresets::displayName(small), "Qwen3 4B");
    EXPECT_EQ(MLXPresets::speedCaption(small, 100, AppLanguage::en),
              u("Estimated generation speed ≈ 43 tok/s (memory bandwidth ÷ model size)"));
    // Ids are matched exactly, so a trailing blank already makes one unknown. An unknown id is
    // shown as it is and has no speed caption.
    for (const QString& other : {small + " ", QStringLiteral("mlx-community/Other-4bit"), QString()}) {
        EXPECT_EQ(MLXPresets::displayName(other), other);
        EXPECT_FALSE(MLXPresets::speedCaption(other, 100, AppLanguage::en)) << other.toStdString();
        EXPECT_EQ(MLXPresets::find(other), nullptr);
    }
}

TEST(MLXPresets, RecommendationByChipClassAndDecimalMemory)
{
    struct Case {
        const char* brand;
        double memory;
        const char* title;
    };
    // Chip class and memory both set limits. 16 GiB are 17.18 decimal GB and give a Max the 14B
    // model, while one byte less than 17 GB gives it the 8B one. A Pro stays at 8B with the same
    // 16 GiB, and a plain M1 at 4B even with 64.
    const Case cases[] = {
        {"Apple M2 Max", 16 * kGiB, "Qwen3 14B"},  // 17.18 decimal GB
        {"Apple M3 Pro", 16 * kGiB, "Qwen3 8B"},
        {"Apple M1 Ultra", 8 * kGiB, "Qwen3 4B"},
        {"Apple M4 Max", 17e9 - 1, "Qwen3 8B"},
        {"Apple M1", 64 * kGiB, "Qwen3 4B"},
        {"Apple M2 Max", 4 * kGiB, "Qwen3 4B"},  // below every preset
        // The class words count only in Apple's brands.
        {"Intel(R) Core(TM) Ultra 7 155H", 64 * kGiB, "Qwen3 4B"},
        {"AMD Ryzen 9 7940HS w/ Radeon 780M Graphics", 64 * kGiB, "Qwen3 4B"},
        {"", 64 * kGiB, "Qwen3 4B"},
    };
    for (const Case& c : cases) {
        const QString id = MLXPresets::recommendedID(MLXMachine::bandwidthClass(u(c.brand)), c.memory);
        EXPECT_EQ(MLXPresets::displayName(id), c.title) << c.brand << " " << c.memory;
    }
}

TEST(MLXMachine, BrandFromProcCpuinfo)
{
    const std::tuple<const char*, const char*, int> cases[] = {
        {"cpuinfo-apple-m2-max.txt", "Apple M2 Max", 400},
        {"cpuinfo-intel-core-ultra.txt", "Intel(R) Core(TM) Ultra 7 155H", 100},
        {"cpuinfo-no-model-name.txt", "", 100},
    };
    // A text without a model name gives an empty brand, which falls into the same class of 100 as
    // the non-Apple chip.
    for (const auto& [file, brand, bandwidth] : cases) {
        const QByteArray text = fixture(file);
        ASSERT_FALSE(text.isEmpty()) << file;
        EXPECT_EQ(MLXMachine::brandFromCpuInfo(text), u(brand)) << file;
        EXPECT_EQ(MLXMachine::bandwidthClass(MLXMachine::brandFromCpuInfo(text)), bandwidth) << file;
    }
}

TEST(MLXMachine, PropertiesReadTheSourceInUse)
{
    struct Fixed : MLXMachine::Source {
        MLXMachine::Facts facts() const override { return {QStringLiteral("Apple M3 Pro"), 36e9}; }
    };
    // The replacement stays in force for later calls until setSource(nullptr) below returns to the
    // machine's own facts. The checks in between are EXPECTs, so a failure there doesn't skip that
    // step.
    MLXMachine::setSource(std::make_shared<Fixed>());
    EXPECT_EQ(MLXMachine::chipBrand(), "Apple M3 Pro");
    EXPECT_EQ(MLXMachine::bandwidthGBs(), 200);
    // 36 GB would be enough for the 14B model, so here it is the Pro class that holds the choice
    // at 8B.
    EXPECT_EQ(MLXMachine::recommendedID(), "mlx-community/Qwen3-8B-4bit");

    // This machine's own facts: the first brand of its processor list and some memory.
    MLXMachine::setSource(nullptr);
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    ASSERT_TRUE(cpuinfo.open(QIODevice::ReadOnly));
    // Both sides go through the same parser, so this also holds on a machine whose list names no
    // model.
    EXPECT_EQ(MLXMachine::chipBrand(), MLXMachine::brandFromCpuInfo(cpuinfo.readAll()));
    EXPECT_GT(MLXMachine::memoryBytes(), 0);
}

}  // namespace
