#include "tagging/TagWeightBox.h"

#include "foundation/Defaults.h"

#include <cmath>

namespace {

// JSON has no NaN or infinity: such a snapshot cannot be encoded, so it is not stored.
bool encodable(const TagWeightSnapshot& s)
{
    for (double w : s.weights)
        if (!std::isfinite(w)) return false;
    for (const TagWeightRule& r : s.rules)
        if (!std::isfinite(r.weight)) return false;
    return true;
}

}  // namespace

TagWeightBox& TagWeightBox::shared()
{
    static TagWeightBox box;
    return box;
}

TagWeightBox::TagWeightBox(Defaults* defaults) : m_defaults(defaults)
{
    const auto data = this->defaults().data(QString::fromLatin1(defaultsKey));
    const auto stored = data ? TagWeightSnapshot::decode(*data) : std::nullopt;
    value = stored ? *stored : TagWeightSnapshot::defaultValue();
}

Defaults& TagWeightBox::defaults() const
{
    // The shared settings are looked up at each use: they may be reopened at another path.
    return m_defaults ? *m_defaults : Defaults::shared();
}

void TagWeightBox::update(const TagWeightSnapshot& snapshot)
{
    {
        std::lock_guard guard(lock);
        value = snapshot;
    }
    if (encodable(snapshot)) defaults().setData(QString::fromLatin1(defaultsKey), snapshot.encoded());
}
