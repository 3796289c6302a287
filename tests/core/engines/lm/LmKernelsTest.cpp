// The matrix–vector products of every kernel table against a plain sum in double over the stored
// values, for the shapes models have.
#include "engines/lm/LmHalf.h"
#include "engines/lm/LmKernels.h"
#include "engines/lm/LmMatrix.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Bytes that end where an unreadable page begins: a kernel reading past them crashes the test.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t bytes)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_size = (bytes + page - 1) / page * page + page;
        void* base = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_base = base == MAP_FAILED ? nullptr : static_cast<uchar*>(base);
        if (m_base) mprotect(m_base + m_size - page, page, PROT_NONE);
        m_data = m_base ? m_base + m_size - page - bytes : nullptr;
    }
    ~GuardedBytes()
    {
        if (m_base) munmap(m_base, m_size);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    uchar* data() const { return m_data; }

private:
    uchar* m_base = nullptr;
    uchar* m_data = nullptr;
    size_t m_size = 0;
};

// Values here are zero, NaN or normal in every type, and exact in bf16 and f16.
void store(LmDType type, uchar* p, size_t i, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    if (type == LmDType::f32) {
        std::memcpy(p + 4 * i, &v, 4);
        return;
    }
    uint16_t h = uint16_t(bits >> 16);
    if (type == LmDType::f16) {
        const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
        if (std::isnan(v))
            h = 0x7E00;
        else if (v == 0)
            h = sign;
        else
            h = uint16_t(sign | ((((bits >> 23) & 0xFF) - 112) << 10) | ((bits >> 13) & 0x3FF));
    }
    std::memcpy(p + 2 * i, &h, 2);
}

struct Shape {
    LmMatrix::Format format;
    int group;  // 0: unquantized
    LmDType scales;
    int rows;
    int cols;
};

int bitsOf(LmMatrix::Format f) { return f == LmMatrix::Format::q4 ? 4 : 8; }

int elementBytes(LmMatrix::Format f) { return f == LmMatrix::Format::f32 ? 4 : 2; }

LmDType elementType(LmMatrix::Format f)
{
    return f == LmMatrix::Format::bf16 ? LmDType::bf16 : f == LmMatrix::Format::f16 ? LmDType::f16 : LmDType::f32;
}

class LmKernelsTest : public ::testing::TestWithParam<Shape> {};

// Rows in uneven ranges (blocks of four and single rows), rows that end inside a block of 128
// values, groups of 32, 64 and 128, every scale type; the last row's groups end at an unreadable
// page, and a last row of NaN scales and biases leaves the rows before it untouched.
TEST_P(LmKernelsTest, MatvecMatchesAPlainSum)
{
    const Shape s = GetParam();
    const bool quantized = s.group > 0;
    const int groups = quantized ? s.cols / s.group : 0;
    const size_t cells = size_t(s.rows) * size_t(s.cols);
    const size_t weightBytes = quantized ? cells * size_t(bitsOf(s.format)) / 8 : cells * size_t(elementBytes(s.format));
    const size_t groupBytes = size_t(s.rows) * size_t(groups) * (s.scales == LmDType::f32 ? 4 : 2);
    GuardedBytes weight(weightBytes), scales(groupBytes), biases(groupBytes);

    // Scales and biases are small multiples of powers of two, exact in every scale type.
    std::mt19937 random(uint32_t(s.rows * 131 + s.cols));
    auto small = [&](int lo, int hi) { return float(std::uniform_int_distribution<int>(lo, hi)(random)) / 1024.0f; };
    LmMatrix m;
    m.format = s.format;
    m.rows = s.rows;
    m.cols = s.cols;
    m.groupSize = s.group;
    m.scaleType = s.scales;
    m.weight = weight.data();
    if (quantized) {
        for (size_t i = 0; i < weightBytes; ++i) weight.data()[i] = uchar(random());
        for (size_t i = 0; i < size_t(s.rows) * size_t(groups); ++i) {
            store(s.scales, scales.data(), i, small(4, 24));
            store(s.scales, biases.data(), i, small(-96, -8));
        }
        m.scales = scales.data();
        m.biases = biases.data();
    } else {
        for (size_t i = 0; i < cells; ++i) store(elementType(s.format), weight.data(), i, small(-64, 64));
    }

    std::vector<float> x(size_t(s.cols));
    for (float& v : x) v = small(-1024, 1024);
    // want: row · x; size: the sum of the magnitudes the kernels add up, for the rounding allowed.
    std::vector<double> want(size_t(s.rows)), size(size_t(s.rows));
    for (int r = 0; r < s.rows; ++r)
        for (int k = 0; k < s.cols; ++k) {
            const double xk = x[size_t(k)];
            if (!quantized) {
                const double w = LmHalf::load(elementType(s.format), m.weight, int64_t(r) * s.cols + k);
                want[size_t(r)] += w * xk;
                size[size_t(r)] += std::abs(w * xk);
                continue;
            }
            const int bits = bitsOf(s.format);
            const int perWord = 32 / bits;
            uint32_t word;
            std::memcpy(&word, m.weight + 4 * ((int64_t(r) * s.cols + k) / perWord), 4);
            const double q = (word >> (bits * (k % perWord))) & ((1u << bits) - 1);
            const int64_t g = int64_t(r) * groups + k / s.group;
            const double scale = LmHalf::load(s.scales, m.scales, g), bias = LmHalf::load(s.scales, m.biases, g);
            want[size_t(r)] += (scale * q + bias) * xk;
            size[size_t(r)] += std::abs(scale * q * xk) + std::abs(bias * xk);
        }

    for (const LmKernels::Table* table : {&LmKernels::portable(), LmKernels::avx2(), LmKernels::avx512(), LmKernels::avx512Vnni()}) {
        if (!table) continue;
        SCOPED_TRACE(table->name);
        const size_t preparedFloats = LmKernels::preparedFloats(m);
        GuardedBytes prepared(preparedFloats * sizeof(float));
        float* p = reinterpret_cast<float*>(prepared.data());
        table->prepare(m, x.data(), p);
        auto check = [&](int rows) {
            std::vector<float> y(size_t(s.rows), std::numeric_limits<float>::quiet_NaN());
            const int a = std::min(rows, 5), b = std::min(rows, a + 6);
            table->matvec(m, p, y.data(), 0, a);
            table->matvec(m, p, y.data(), a, b);
            table->matvec(m, p, y.data(), b, rows);
            for (int r = 0; r < rows; ++r)
                ASSERT_NEAR(y[size_t(r)], want[size_t(r)], 1e-5 * size[size_t(r)] + 1e-6) << "row " << r << " of " << rows;
        };
        check(s.rows);
        if (quantized) {
            const size_t lastRow = groupBytes / size_t(s.rows);
            uchar* lastScales = scales.data() + groupBytes - lastRow;
            uchar* lastBiases = biases.data() + groupBytes - lastRow;
            const std::vector<uchar> keptScales(lastScales, lastScales + lastRow), keptBiases(lastBiases, lastBiases + lastRow);
            for (int g = 0; g < groups; ++g) {
                store(s.scales, lastScales, size_t(g), NAN);
                store(s.scales, lastBiases, size_t(g), NAN);
            }
            check(s.rows - 1);
            std::memcpy(lastScales, keptScales.data(), lastRow);
            std::memcpy(lastBiases, keptBiases.data(), lastRow);
        }
    }
}

// Rows of random 4-bit values in groups with bf16 scales and biases, exact in every scale type.
struct RandomQ4Rows {
    RandomQ4Rows(int rows, int cols, int group, std::mt19937& random)
        : weight(size_t(rows) * size_t(cols) / 2), scales(size_t(rows) * size_t(cols / group) * 2), biases(scales.size())
    {
        for (uchar& b : weight) b = uchar(random());
        for (size_t i = 0; i < scales.size() / 2; ++i) {
            store(LmDType::bf16, scales.data(), i, float(std::uniform_int_distribution<int>(4, 24)(random)) / 1024.0f);
            store(LmDType::bf16, biases.data(), i, float(std::uniform_int_distribution<int>(-96, -8)(random)) / 1024.0f);
        }
        m.format = LmMatrix::Format::q4;
        m.rows = rows;
        m.cols = cols;
        m.groupSize = group;
        m.scaleType = LmDType::bf16;
        m.weight = weight.data();
        m.scales = scales.data();
        m.biases = biases.data();
    }
    std::vector<uchar> weight, scales, biases;
    LmMatrix m;
};

// A table may take a 4-bit nibble in place, as a power of two times its value, against an input
// divided by that power; below the normal range the division would drop bits, so tiny inputs
// must be computed as exactly as others. A column whose nibbles are all zero gets a tiny input
// (normal, then subnormal) and no row's sum may change by a bit; and a lone tiny input (in a
// word's seventh nibble, divided most) must come out as precisely as a plain one.
TEST(LmKernelsTest, TinyInputsLeaveTheSumsExactlyAsTheyWere)
{
    for (const auto& [group, cols] : std::vector<std::pair<int, int>>{{64, 896}, {32, 1120}, {128, 256}, {32, 96}}) {
        const int rows = 9, groups = cols / group;
        std::mt19937 random{uint32_t(cols)};
        RandomQ4Rows q4(rows, cols, group, random);
        std::vector<uchar>& weight = q4.weight;
        const LmMatrix& m = q4.m;
        const int column = cols - 37;  // nibble 3 of its word
        for (int r = 0; r < rows; ++r) weight[(size_t(r) * size_t(cols) + size_t(column)) / 2] &= uchar(column % 2 ? 0x0F : 0xF0);
        std::vector<float> x(static_cast<size_t>(cols));
        for (float& v : x) v = float(std::uniform_int_distribution<int>(-1024, 1024)(random)) / 1024.0f;
        x[size_t(column)] = 0;
        for (const LmKernels::Table* table : {&LmKernels::portable(), LmKernels::avx2(), LmKernels::avx512(), LmKernels::avx512Vnni()}) {
            if (!table) continue;
            SCOPED_TRACE(std::string(table->name) + " " + std::to_string(cols) + " columns");
            auto product = [&](const std::vector<float>& in) {
                std::vector<float> prepared(LmKernels::preparedFloats(m)), y(static_cast<size_t>(rows));
                table->prepare(m, in.data(), prepared.data());
                table->matvec(m, prepared.data(), y.data(), 0, rows);
                return y;
            };
            const std::vector<float> plain = product(x);
            for (float tiny : {1e-35f, 1e-40f}) {
                std::vector<float> withTiny = x;
                withTiny[size_t(column)] = tiny;
                const std::vector<float> y = product(withTiny);
                for (int r = 0; r < rows; ++r) EXPECT_EQ(std::memcmp(&y[size_t(r)], &plain[size_t(r)], 4), 0) << "row " << r << " tiny " << tiny;
            }
            const int lone = cols / 2 + 6;
            std::vector<float> alone(static_cast<size_t>(cols), 0.0f);
            alone[size_t(lone)] = 1e-35f;
            const std::vector<float> y = product(alone);
            for (int r = 0; r < rows; ++r) {
                const double q = (weight[(size_t(r) * size_t(cols) + size_t(lone)) / 2] >> (lone % 2 ? 4 : 0)) & 0xF;
                const int64_t g = int64_t(r) * groups + lone / group;
                const double want = (LmHalf::load(LmDType::bf16, m.scales, g) * q + LmHalf::load(LmDType::bf16, m.biases, g)) * 1e-35;
                EXPECT_NEAR(y[size_t(r)], want, std::abs(want) * 1e-5) << "row " << r;
            }
        }
    }
}

// A table may round 4-bit rows' inputs to integers per block, which holds only within some range
// of magnitudes: inputs far below or above it (every value scaled by 2^-120 or 2^106), and one
// block far below normal ones, must come out as precisely as plain ones, and a NaN input still
// spoils every row.
TEST(LmKernelsTest, InputsOfEveryMagnitudeKeepTheirPrecision)
{
    for (const auto& [group, cols] : std::vector<std::pair<int, int>>{{64, 896}, {32, 1120}, {128, 256}}) {
        const int rows = 9, groups = cols / group;
        std::mt19937 random{uint32_t(cols + 1)};
        const RandomQ4Rows q4(rows, cols, group, random);
        const std::vector<uchar>& weight = q4.weight;
        const LmMatrix& m = q4.m;
        std::vector<float> plain(static_cast<size_t>(cols));
        for (float& v : plain) v = float(std::uniform_int_distribution<int>(-1024, 1024)(random)) / 1024.0f;
        std::vector<std::pair<std::string, std::vector<float>>> inputs;
        for (float factor : {std::ldexp(1.0f, -120), std::ldexp(1.0f, 106)}) {
            std::vector<float> x = plain;
            for (float& v : x) v *= factor;
            inputs.emplace_back("scaled by " + std::to_string(std::ilogb(factor)), x);
        }
        std::vector<float> oneTinyBlock = plain;
        for (int k = 64; k < 128; ++k) oneTinyBlock[size_t(k)] *= std::ldexp(1.0f, -120);
        inputs.emplace_back("one tiny block", oneTinyBlock);
        for (const auto& [name, x] : inputs) {
            std::vector<double> want(static_cast<size_t>(rows)), size(static_cast<size_t>(rows));
            for (int r = 0; r < rows; ++r)
                for (int k = 0; k < cols; ++k) {
                    const double q = (weight[(size_t(r) * size_t(cols) + size_t(k)) / 2] >> (k % 2 ? 4 : 0)) & 0xF;
                    const int64_t g = int64_t(r) * groups + k / group;
                    const double scale = LmHalf::load(LmDType::bf16, m.scales, g), bias = LmHalf::load(LmDType::bf16, m.biases, g);
                    want[size_t(r)] += (scale * q + bias) * x[size_t(k)];
                    size[size_t(r)] += std::abs(scale * q * x[size_t(k)]) + std::abs(bias * x[size_t(k)]);
                }
            std::vector<float> nan = x;
            nan[size_t(cols) / 3] = NAN;
            for (const LmKernels::Table* table : {&LmKernels::portable(), LmKernels::avx2(), LmKernels::avx512(), LmKernels::avx512Vnni()}) {
                if (!table) continue;
                SCOPED_TRACE(std::string(table->name) + " " + std::to_string(cols) + " columns, " + name);
                std::vector<float> prepared(LmKernels::preparedFloats(m)), y(static_cast<size_t>(rows));
                table->prepare(m, x.data(), prepared.data());
                table->matvec(m, prepared.data(), y.data(), 0, rows);
                for (int r = 0; r < rows; ++r) EXPECT_NEAR(y[size_t(r)], want[size_t(r)], 1e-5 * size[size_t(r)]) << "row " << r;
                table->prepare(m, nan.data(), prepared.data());
                table->matvec(m, prepared.data(), y.data(), 0, rows);
                for (int r = 0; r < rows; ++r) EXPECT_TRUE(std::isnan(y[size_t(r)])) << "row " << r;
            }
        }
    }
}

// The AVX-512 table sums its 4-bit products in integers as the VNNI table does, in two
// instructions where VNNI has one: the scores must be the same bits.
TEST(LmKernelsTest, TheIntegerSumsAreTheSameWithAndWithoutVnni)
{
    if (!LmKernels::avx512Vnni()) GTEST_SKIP() << "the processor has no VNNI";
    std::mt19937 random(7);
    for (const auto& [group, cols] : std::vector<std::pair<int, int>>{{64, 896}, {32, 1024}, {128, 4864}}) {
        RandomQ4Rows q(9, cols, group, random);
        std::vector<float> x(static_cast<size_t>(cols));
        for (float& v : x) v = float(std::uniform_int_distribution<int>(-4096, 4096)(random)) / 512.0f;
        std::vector<std::vector<float>> y;
        for (const LmKernels::Table* table : {LmKernels::avx512(), LmKernels::avx512Vnni()}) {
            std::vector<float> prepared(LmKernels::preparedFloats(q.m));
            table->prepare(q.m, x.data(), prepared.data());
            y.emplace_back(size_t(q.m.rows));
            table->matvec(q.m, prepared.data(), y.back().data(), 0, q.m.rows);
        }
        EXPECT_EQ(0, std::memcmp(y[0].data(), y[1].data(), y[0].size() * sizeof(float))) << "groups of " << group;
    }
}

// The kernels over cache rows at a stride give, bit for bit, what dot and axpy give row after row,
// for row lengths in whole registers and not, counts in fours and not, on every table.
TEST(LmKernelsTest, RowsAtAStrideSumAsOneRowAtATime)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<const LmKernels::Table*> tables{&LmKernels::portable()};
    for (const LmKernels::Table* t : {LmKernels::avx2(), LmKernels::avx512(), LmKernels::avx512Vnni()})
        if (t) tables.push_back(t);
    for (const auto& [n, count] : std::vector<std::pair<int, int>>{{64, 37}, {128, 8}, {80, 5}, {20, 3}, {3, 1}}) {
        const size_t stride = size_t(n) * 2 + 5;
        std::vector<float> q(static_cast<size_t>(n)), rows(stride * size_t(count)), weights(static_cast<size_t>(count));
        for (float& v : q) v = value(random);
        for (float& v : rows) v = value(random);
        for (float& v : weights) v = value(random);
        for (const LmKernels::Table* t : tables) {
            SCOPED_TRACE(std::string(t->name) + ", rows of " + std::to_string(n) + " × " + std::to_string(count));
            std::vector<float> dots(static_cast<size_t>(count)), oneByOne(dots), sum(static_cast<size_t>(n), 7.0f), axpys(sum.size(), 0.0f);
            t->dots(q.data(), rows.data(), stride, count, n, dots.data());
            t->weightedSum(weights.data(), rows.data(), stride, count, n, sum.data());
            for (int j = 0; j < count; ++j) {
                oneByOne[size_t(j)] = t->dot(q.data(), rows.data() + size_t(j) * stride, n);
                t->axpy(weights[size_t(j)], rows.data() + size_t(j) * stride, axpys.data(), n);
            }
            EXPECT_EQ(0, std::memcmp(dots.data(), oneByOne.data(), dots.size() * sizeof(float)));
            EXPECT_EQ(0, std::memcmp(sum.data(), axpys.data(), sum.size() * sizeof(float)));
        }
    }
}

std::string shapeName(const ::testing::TestParamInfo<Shape>& info)
{
    const Shape& s = info.param;
    const char* formats[] = {"q4", "q8", "bf16", "f16", "f32"};
    const char* types[] = {"bf16", "f16", "f32"};
    return std::string(formats[int(s.format)]) + "_g" + std::to_string(s.group) + "_" + types[int(s.scales)] + "_" +
           std::to_string(s.rows) + "x" + std::to_string(s.cols);
}

using F = LmMatrix::Format;
INSTANTIATE_TEST_SUITE_P(Shapes, LmKernelsTest,
                         ::testing::Values(Shape{F::q4, 64, LmDType::bf16, 37, 896},   // seven blocks, fourteen groups
                                           Shape{F::q4, 64, LmDType::bf16, 6, 4864},   // groups in sixteens and twelve
                                           Shape{F::q4, 64, LmDType::f16, 3, 2048},    // groups in whole sixteens
                                           Shape{F::q4, 32, LmDType::f16, 9, 96},      // a row shorter than a block
                                           Shape{F::q4, 32, LmDType::bf16, 5, 1120},   // a last block of 96 values
                                           Shape{F::q4, 128, LmDType::f32, 5, 4864},
                                           Shape{F::q8, 64, LmDType::f16, 7, 320},
                                           Shape{F::q8, 32, LmDType::bf16, 5, 96},
                                           Shape{F::bf16, 0, LmDType::bf16, 5, 100},
                                           Shape{F::f16, 0, LmDType::f16, 3, 72},
                                           Shape{F::f32, 0, LmDType::f32, 6, 60}),
                         shapeName);

}  // namespace
