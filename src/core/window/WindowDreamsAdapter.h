#pragma once

#include "window/WindowDreams.h"

// Binds a dream engine to the window: `Engine` offers latest() (an optional record with `id` and
// `dreamTitle`), popLatest(), weave(Trigger, tags, files), maybeAutoWeave(tags, files),
// setRoot(root) and reload(); `Trigger::manual` is the user's request. Holds the engine by
// reference; it must outlive the adapter.
template <typename Engine, typename Trigger>
class WindowDreamsAdapter final : public WindowDreams {
public:
    explicit WindowDreamsAdapter(Engine& engine) : m_engine(engine) {}

    std::optional<Latest> latest() const override
    {
        const auto record = m_engine.latest();
        if (!record) return std::nullopt;
        return Latest{record->id, record->dreamTitle};
    }
    void popLatest() override { m_engine.popLatest(); }
    void weaveManually(const QList<TagStat>& tags, const QList<VaultFile>& files) override
    {
        m_engine.weave(Trigger::manual, tags, files);
    }
    void maybeAutoWeave(const QList<TagStat>& tags, const QList<VaultFile>& files) override
    {
        m_engine.maybeAutoWeave(tags, files);
    }
    void setRoot(const QString& root) override { m_engine.setRoot(root); }
    void reload() override { m_engine.reload(); }

private:
    Engine& m_engine;
};
