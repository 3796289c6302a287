#pragma once

#include "engines/lm/LmTensor.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class SafetensorsFile;

// Every tensor of a model folder: the shards its "model.safetensors.index.json" names, or all of
// its ".safetensors" files when there is no index. The files stay mapped while this lives.
class LmWeights {
public:
    // Throws LmError.
    static std::unique_ptr<LmWeights> open(const QString& folder);
    ~LmWeights();

    const LmTensor* find(const QString& name) const;
    // Throws LmError naming the tensor when it is missing.
    const LmTensor& require(const QString& name) const;
    qsizetype count() const { return m_tensors.size(); }

private:
    LmWeights() = default;
    void add(std::unique_ptr<SafetensorsFile> file, const QHash<QString, QString>* weightMap);

    std::vector<std::unique_ptr<SafetensorsFile>> m_files;
    QHash<QString, LmTensor> m_tensors;
};
