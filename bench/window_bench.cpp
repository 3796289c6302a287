// The related strip at workspace scale (offscreen, 1280×800; 10,000 records, 3,000 tags):
// (a) files published until the strip's next frame is painted, beside a stock icon-mode list
// view over the same names; (b) the grid and the list scrolled page by page, main-thread time
// per step (median and worst as counters); (c) one search keystroke until the strip is painted
// again; (d) thumbnails per second through the service's pool over 300 JPEGs of 4000×3000 and
// 100 PDFs, beside vipsthumbnail and pdftoppm on the same files with the same parallelism (the
// ratio as a counter; the files are made once under $TMPDIR/plivet-window-bench). Beside the
// wall times, the main thread's own CPU time is counted (cpu_ms counters): on a shared machine
// the wall time also holds the waits for a core.
#include "TempHome.h"
#include "Fixtures.h"

#include "engines/LLMSettingsStore.h"
#include "l10n/LanguageStore.h"
#include "main/FileStripView.h"
#include "main/RelatedStrip.h"
#include "main/ThumbnailService.h"
#include "shell/MenuState.h"
#include "shell/ThemeStore.h"
#include "store/BatchImportViewModel.h"
#include "store/VaultManager.h"
#include "vault/VaultScanner.h"
#include "window/ContentViewState.h"
#include "window/WindowDreams.h"
#include "window/WindowNoticeCenter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <time.h>

namespace {

constexpr int kRecords = 10000;
constexpr int kTags = 3000;
constexpr int kJpegs = 300;
constexpr int kPdfs = 100;

// CPU time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class NoDreams final : public WindowDreams {
public:
    std::optional<Latest> latest() const override { return std::nullopt; }
    void popLatest() override {}
    void weaveManually(const QList<TagStat>&, const QList<VaultFile>&) override {}
    void maybeAutoWeave(const QList<TagStat>&, const QList<VaultFile>&) override {}
    void setRoot(const QString&) override {}
    void reload() override {}
};

QList<VaultFile> records(int count)
{
    QList<VaultFile> files;
    files.reserve(count);
    for (int i = count; i >= 1; --i) {
        VaultFile f;
        f.id = i;
        f.filename = QStringLiteral("%1_document-%2.pdf").arg(i, 8, 16, QLatin1Char('0')).arg(i);
        f.filePath = QStringLiteral("vault/%1/%2/").arg(2020 + i % 5).arg(1 + i % 12, 2, 10, QLatin1Char('0')) + f.filename;
        f.physicalURL = QStringLiteral("/nonexistent/") + f.filePath;
        f.tags = {QStringLiteral("tag%1").arg(i % kTags), QStringLiteral("tag%1").arg((i * 7) % kTags),
                  QStringLiteral("tag%1").arg((i * 13) % kTags)};
        files.append(f);
    }
    return files;
}

// One window's state over a store of generated records, and the strip on screen.
struct Window {
    TempHome home;
    VaultManager vault{home.file(QStringLiteral("Workspace"))};
    MenuState menu;
    LanguageStore language;
    BatchImportViewModel batch;
    NoDreams dreams;
    WindowNoticeCenter notices;
    ContentViewState state{ContentViewState::Stores{vault, dreams, menu, language, LLMSettingsStore::shared(), batch,
                                                    ThemeStore::shared(), notices}};
    ThumbnailService thumbnails;
    std::unique_ptr<RelatedStrip> strip;

    Window()
    {
        strip = std::make_unique<RelatedStrip>(state, thumbnails);
        strip->resize(1280, 800);
        strip->show();
        QApplication::processEvents();
    }
    void paint() { strip->strip()->viewport()->repaint(); }
    // The strip with its bar and cells, painted once.
    void paintStrip() { strip->repaint(); }
};

void FilesPublished(benchmark::State& s)
{
    Window w;
    const QList<VaultFile> files = records(kRecords);
    std::vector<double> cpu;
    for (auto _ : s) {
        w.vault.setFiles({});
        w.paint();
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        w.vault.setFiles(files);
        w.vault.setTree(VaultScanner::buildTree(files));
        w.paintStrip();
        cpu.push_back(threadCpuMs() - cpuStart);
        s.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    s.counters["cpu_ms"] = median(cpu);
}
BENCHMARK(FilesPublished)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void StockIconListView(benchmark::State& s)
{
    QStringList names;
    for (const VaultFile& f : records(kRecords)) names.append(ContentViewState::displayName(f.filename));
    QStringListModel model;
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(1280, 800);
    view.show();
    QApplication::processEvents();
    for (auto _ : s) {
        model.setStringList({});
        view.viewport()->repaint();
        QElapsedTimer clock;
        clock.start();
        model.setStringList(names);
        view.doItemsLayout();  // the view otherwise lays its items out on a later timer and paints none
        view.viewport()->repaint();
        s.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(StockIconListView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Page steps through the first 200 pages, down and back; arg 0 grid, 1 list.
void ScrollByPage(benchmark::State& s)
{
    Window w;
    w.vault.setFiles(records(kRecords));
    w.menu.setViewMode(s.range(0) == 0 ? MenuState::ViewMode::grid : MenuState::ViewMode::list);
    w.paint();
    QScrollBar* bar = w.strip->strip()->verticalScrollBar();
    std::vector<double> steps;
    std::vector<double> cpu;
    for (auto _ : s) {
        for (int i = 0; i < 400; ++i) {
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = threadCpuMs();
            bar->setValue(bar->value() + (i < 200 ? bar->pageStep() : -bar->pageStep()));
            w.paint();
            cpu.push_back(threadCpuMs() - cpuStart);
            steps.push_back(clock.nsecsElapsed() / 1e6);
        }
    }
    s.counters["median_ms"] = median(steps);
    s.counters["worst_ms"] = *std::max_element(steps.begin(), steps.end());
    s.counters["cpu_median_ms"] = median(cpu);
    s.counters["cpu_worst_ms"] = *std::max_element(cpu.begin(), cpu.end());
}
BENCHMARK(ScrollByPage)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void SearchKeystroke(benchmark::State& s)
{
    Window w;
    w.vault.setFiles(records(kRecords));
    w.state.windowShown();
    QApplication::processEvents();
    int i = 0;
    std::vector<double> cpu;
    for (auto _ : s) {
        const QString text = QStringLiteral("tag%1").arg(10 + (i++ % 90));
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        w.state.setSearchDraft(text);
        QCoreApplication::sendPostedEvents();
        w.paintStrip();
        cpu.push_back(threadCpuMs() - cpuStart);
        s.SetIterationTime(clock.nsecsElapsed() / 1e9);
        w.state.setSearchDraft(QString());
        QCoreApplication::sendPostedEvents();
    }
    s.counters["cpu_ms"] = median(cpu);
}
BENCHMARK(SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The thumbnail corpus, made once.
QStringList corpus(bool pdf)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/plivet-window-bench");
    QDir().mkpath(dir);
    QStringList paths;
    for (int i = 0; i < (pdf ? kPdfs : kJpegs); ++i) {
        const QString path = dir + (pdf ? QStringLiteral("/doc%1.pdf") : QStringLiteral("/photo%1.jpg")).arg(i);
        if (!QFileInfo::exists(path)) {
            if (pdf) Fixtures::makeTextPdf(path, {QStringLiteral("Page %1 of the benchmark").arg(i), QStringLiteral("two")});
            else Fixtures::makeJpeg(path, 4000, 3000);
        }
        paths.append(path);
    }
    return paths;
}

double serviceRate(const QStringList& paths)
{
    ThumbnailService service;
    QElapsedTimer clock;
    clock.start();
    for (const QString& path : paths) {
        VaultFile f;
        f.physicalURL = path;
        f.filename = QFileInfo(path).fileName();
        service.request(f, FileStripView::kGridThumbnail);
    }
    while (!service.idle()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return paths.size() / (clock.nsecsElapsed() / 1e9);
}

// The same files through a command line tool, two at a time.
double toolRate(const QStringList& paths, const std::function<QStringList(const QString&, const QString&)>& args,
                const QString& program)
{
    const QString out = QDir::tempPath() + QStringLiteral("/plivet-window-bench/out");
    QDir().mkpath(out);
    QElapsedTimer clock;
    clock.start();
    qsizetype next = 0;
    std::vector<std::unique_ptr<QProcess>> running;
    while (next < paths.size() || !running.empty()) {
        while (running.size() < 2 && next < paths.size()) {
            auto p = std::make_unique<QProcess>();
            p->start(program, args(paths.at(next), out + QStringLiteral("/t%1").arg(next)));
            ++next;
            running.push_back(std::move(p));
        }
        running.front()->waitForFinished(-1);
        running.erase(running.begin());
    }
    return paths.size() / (clock.nsecsElapsed() / 1e9);
}

void ThumbnailRate(benchmark::State& s)
{
    const bool pdf = s.range(0) == 1;
    const QStringList paths = corpus(pdf);
    double ours = 0;
    double tool = 0;
    for (auto _ : s) {
        ours = serviceRate(paths);
        if (pdf) {
            tool = toolRate(paths, [](const QString& in, const QString& out) {
                return QStringList{QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                   QStringLiteral("-scale-to"), QStringLiteral("144"), QStringLiteral("-png"), in, out};
            }, QStringLiteral("pdftoppm"));
        } else {
            tool = toolRate(paths, [](const QString& in, const QString& out) {
                return QStringList{QStringLiteral("-s"), QStringLiteral("300"), QStringLiteral("-o"), out + QStringLiteral(".jpg"), in};
            }, QStringLiteral("vipsthumbnail"));
        }
    }
    s.counters["ours_per_s"] = ours;
    s.counters["tool_per_s"] = tool;
    s.counters["ratio"] = tool > 0 ? ours / tool : 0;
}
BENCHMARK(ThumbnailRate)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
