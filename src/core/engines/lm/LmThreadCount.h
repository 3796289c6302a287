#pragma once

// How many of a pool's threads a generated token goes on, chosen from the times tokens took. A
// token is a hundred or so steps that every thread it goes on passes together, so one thread the
// system sets aside holds all the others up: on a machine whose cores are taken, fewer threads
// make more tokens. Tokens go in windows of a few (of one while the count is still on its way
// from where it was); after a window at the best count so far comes, now and then, a window at
// another count, kept when it was faster. Steps away from the best grow while they keep winning
// and start again at one after a loss (a one-token trial loses only when it loses twice); once
// neither neighbour wins, the windows between trials grow, up to a bound, so that the count
// follows the machine's load.
// Whatever the count, a token computes the same numbers.
class LmThreadCount {
public:
    // Counts from 1 to `most`; starts at `most`.
    explicit LmThreadCount(int most);

    int most() const { return m_most; }
    // The count for the next token.
    int threads() const { return m_current; }
    // The best count so far.
    int best() const { return m_best; }
    // The token just run on threads() took `seconds`.
    void took(double seconds);

    // Tokens a window measures.
    static constexpr int kWindow = 3;
    // How much faster a trial must be to be kept: less is taken for noise.
    static constexpr double kMargin = 0.05;
    // A window at the best count this much slower or faster than the one before starts the
    // trials again.
    static constexpr double kChange = 0.3;
    // At most 2^kCalmest - 1 windows at the best count between trials.
    static constexpr int kCalmest = 4;

private:
    int clamp(int threads) const;
    // The count to try next from the best, turning at either end; the best itself when there is
    // no other.
    int trial();

    int m_most;
    int m_best;
    int m_current;
    double m_bestTime = 0;  // seconds a token at m_best: the better of its last two windows
    double m_lastTime = 0;  // seconds a token in the latest window at m_best
    double m_sum = 0;
    int m_runs = 0;
    int m_direction = -1;
    int m_step = 1;
    int m_losses = 0;  // trials lost in a row
    int m_calm = 0;
    int m_rest = 0;    // windows at the best count before the next trial
    // Until a trial loses, a window is one token: at the start, or once the load changed, the
    // counts differ most and the first tokens should not wait for the best.
    bool m_quick = true;
    bool m_retried = false;  // the current one-token trial lost once already
};
