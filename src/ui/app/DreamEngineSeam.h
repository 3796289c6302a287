#pragma once

#include "vault/TagStat.h"
#include "vault/VaultFile.h"

#include <QList>
#include <QObject>
#include <QString>

// What the shell needs of the dream engine: its workspace root, a reload, the "weaving" state and
// a weave on the user's request. The dream engine plugs in through install(); until then an idle
// engine answers (never weaving, weaves nothing). Main thread only.
class DreamEngineSeam : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The installed engine, else the idle one.
    static DreamEngineSeam& shared();
    // Takes no ownership; null restores the idle engine.
    static void install(DreamEngineSeam* engine);

    // True while a dream is being woven.
    virtual bool weaving() const = 0;
    // The workspace whose hidden folder keeps the dreams.
    virtual void setRoot(const QString& root) = 0;
    // Re-reads the dreams, configuration and state under the root.
    virtual void reload() = 0;
    // Weaves now on the user's request, past every automatic condition; returns at once.
    virtual void weaveManually(const QList<TagStat>& tags, const QList<VaultFile>& files) = 0;

Q_SIGNALS:
    void weavingChanged(bool weaving);
};
