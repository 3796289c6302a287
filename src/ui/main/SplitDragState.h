#pragma once

// How many presses on the dividers of the window's split containers have not been released yet,
// over all of them. While any has, the sidebar does not remember its width: a drag of the detail
// split moves the sidebar's edge too, and that is not the user's choice of a sidebar width.
// Main thread.
class SplitDragState {
public:
    static SplitDragState& shared();

    int depth() const { return m_depth; }
    bool dragging() const { return m_depth > 0; }

    void pressed() { ++m_depth; }
    // Never below zero.
    void released()
    {
        if (m_depth > 0) --m_depth;
    }

private:
    int m_depth = 0;
};
