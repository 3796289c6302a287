#include "app/DreamEngineSeam.h"

#include <QPointer>

namespace {

class IdleDreamEngine : public DreamEngineSeam {
public:
    bool weaving() const override { return false; }
    void setRoot(const QString&) override {}
    void reload() override {}
    void weaveManually(const QList<TagStat>&, const QList<VaultFile>&) override {}
};

// A guarded pointer, so deleting the installed engine brings the idle one back without a call to
// install().
QPointer<DreamEngineSeam>& installed()
{
    static QPointer<DreamEngineSeam> engine;
    return engine;
}

}  // namespace

DreamEngineSeam& DreamEngineSeam::shared()
{
    if (DreamEngineSeam* engine = installed()) return *engine;
    static IdleDreamEngine* idle = new IdleDreamEngine;  // never released
    return *idle;
}

// Sends no notification: callers holding a reference or connections from an earlier shared() stay
// with that engine.
void DreamEngineSeam::install(DreamEngineSeam* engine) { installed() = engine; }
