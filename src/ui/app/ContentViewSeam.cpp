/*
 * Holds one process-wide factory and builds the content through it, or a ContentPlaceholder while
 * none is set; setting a factory affects later make() calls only.
 */
#include "app/ContentViewSeam.h"

#include "app/ContentPlaceholder.h"

namespace ContentViewSeam {

namespace {
Factory& stored()
{
    static Factory factory;
    return factory;
}
}  // namespace

void setFactory(Factory factory) { stored() = std::move(factory); }

QWidget* make(const AppStores& stores, QWidget* parent)
{
    if (const Factory& factory = stored()) return factory(stores, parent);
    return new ContentPlaceholder(stores, parent);
}

}  // namespace ContentViewSeam
