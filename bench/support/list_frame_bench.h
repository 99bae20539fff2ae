#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

// What the list pages' frame benchmarks share: waiting on the event loop, the frame of a plain
// list to compare with, and a hand-timed loop reported against it.
namespace kivora::bench {

// Runs the event loop until done() holds; false when it did not within ms.
inline bool waitFor(const std::function<bool()>& done, int ms = 60'000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// One frame of a plain list: the same texts, the default delegate, a page scrolled.
inline double plainFrameMs(const QStringList& texts, int width)
{
    QStringListModel model(texts.isEmpty() ? QStringList { QStringLiteral("-") } : texts);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(width, 800);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    std::vector<double> ms;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        view.viewport()->repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::nth_element(ms.begin(), ms.begin() + long(ms.size() / 2), ms.end());
    return ms[ms.size() / 2];
}

// Times the loop body by hand and reports its median against the plain list's frame.
class Timed {
public:
    Timed(benchmark::State& state, double plainMs)
        : state_(state)
        , plain_(plainMs)
    {
    }
    ~Timed()
    {
        if (ms_.empty())
            return;
        std::sort(ms_.begin(), ms_.end());
        const double median = ms_[ms_.size() / 2];
        state_.counters["median_ms"] = median;
        state_.counters["worst_ms"] = ms_.back();
        state_.counters["plain_ms"] = plain_;
        state_.counters["x_plain"] = plain_ > 0 ? median / plain_ : 0;
    }
    void add(const QElapsedTimer& t)
    {
        const double ms = double(t.nsecsElapsed()) / 1e6;
        ms_.push_back(ms);
        state_.SetIterationTime(ms / 1e3);
    }

private:
    benchmark::State& state_;
    double plain_;
    std::vector<double> ms_;
};

} // namespace kivora::bench
