#pragma once

#include <QString>

#include <QtGlobal>

#include <vector>

// Element types a weights file may hold. Only the first four are ever computed with; the others
// are known so their sizes can be checked, and fail when a model needs them.
enum class LmDType : quint8 { bf16, f16, f32, u32, other };

// A tensor whose bytes stay inside its weights file's memory while that lives. `data` need not be
// aligned.
struct LmTensor {
    QString name;
    LmDType dtype = LmDType::other;
    QString dtypeName;  // as the file spells it ("BF16", "U32" …)
    std::vector<qint64> shape;
    const uchar* data = nullptr;
    qint64 bytes = 0;

    // "[2, 3]"
    QString shapeText() const;
};
