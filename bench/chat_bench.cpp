// The chat panel under a streamed answer: 2,000 pieces (20,000 characters) arriving at 100 pieces
// a second into the last bubble of a 200-turn chat, as CPU time per second of streaming (goal:
// at most 200 ms), beside the same pieces appended to a plain QPlainTextEdit; and the time to show
// a 500-turn history, from setting it to the first complete paint (goal: at most 150 ms).
#include "chat/AIChatPanel.h"
#include "chat/ChatListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <clocale>
#include <ctime>
#include <functional>

namespace {

constexpr int kPieces = 2000;
constexpr int kPieceChars = 10;
constexpr int kPiecesPerSecond = 100;
const QSize kPanelSize(440, 800);

const char* const kWords[] = {"harbour", "ferry", "budget", "island", "report", "garden", "bridge", "library",
                              "council", "market", "river", "station", "museum", "festival", "archive", "summer"};

QString words(int seed, int count)
{
    QString s;
    for (int i = 0; i < count; ++i) {
        if (i) s += QLatin1Char(' ');
        s += QLatin1String(kWords[(seed * 7 + i * 3) % 16]);
    }
    return s;
}

// Ten characters each; every twentieth ends a paragraph, as answers do.
QStringList pieces()
{
    const QString text = words(3, 4000);
    QStringList out;
    for (int i = 0; i < kPieces; ++i) {
        QString piece = text.mid(i * kPieceChars, kPieceChars);
        if (i % 20 == 19) piece[kPieceChars - 1] = QLatin1Char('\n');
        out.append(piece);
    }
    return out;
}

QList<ChatTurn> history(int turns)
{
    QList<ChatTurn> out;
    const QDateTime at = QDateTime::currentDateTime();
    for (int i = 0; i < turns; ++i) {
        const bool question = i % 2 == 0;
        QString content = question ? words(i, 9) + QLatin1Char('?') : QString();
        if (!question)
            for (int p = 0; p < 3; ++p) content += words(i + p, 30) + QStringLiteral(".\n");
        out.append(ChatTurn::make(question ? ChatRole::user : ChatRole::assistant, content.trimmed(), AppLanguage::en, at));
    }
    return out;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Feeds the pieces to `apply` at the streaming rate with the event loop running; reports the CPU
// time per second of streaming.
void stream(benchmark::State& state, const std::function<void(const QString&)>& apply)
{
    const QStringList all = pieces();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1000 / kPiecesPerSecond);
    int next = 0;
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (next == all.size()) {
            loop.quit();
            return;
        }
        apply(all.at(next++));
    });
    QElapsedTimer wall;
    const double cpu = processCpuSeconds();
    wall.start();
    timer.start();
    loop.exec();
    const double seconds = wall.nsecsElapsed() / 1e9;
    state.SetIterationTime(seconds);
    state.counters["cpu_ms_per_s"] = (processCpuSeconds() - cpu) * 1000 / seconds;
}

void BM_StreamIntoChatPanel(benchmark::State& state)
{
    for (auto _ : state) {
        AIChatPanel panel;
        panel.resize(kPanelSize);
        panel.show();
        QList<ChatTurn> turns = history(200);
        turns.append(ChatTurn::make(ChatRole::assistant, QString(), AppLanguage::en, QDateTime::currentDateTime()));
        panel.setHistory(turns);
        panel.setAsking(true);
        QCoreApplication::processEvents();
        stream(state, [&](const QString& piece) {
            turns.last().content += piece;
            panel.setHistory(turns);
        });
        // The last piece's frame and the scroll that follows it run out before the list is read.
        QEventLoop settle;
        QTimer::singleShot(400, &settle, &QEventLoop::quit);
        settle.exec();
        const QScrollBar* bar = panel.list()->verticalScrollBar();
        if (turns.last().content.size() != kPieces * kPieceChars) state.SkipWithError("pieces were lost");
        else if (bar->value() < bar->maximum() - ChatListView::kPadding) state.SkipWithError("the list stopped following");
    }
}
BENCHMARK(BM_StreamIntoChatPanel)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_StreamIntoPlainTextEdit(benchmark::State& state)
{
    for (auto _ : state) {
        QPlainTextEdit edit;
        edit.setReadOnly(true);
        edit.resize(kPanelSize);
        edit.show();
        QCoreApplication::processEvents();
        stream(state, [&](const QString& piece) {
            QTextCursor end = edit.textCursor();
            end.movePosition(QTextCursor::End);
            end.insertText(piece);
            edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
        });
    }
}
BENCHMARK(BM_StreamIntoPlainTextEdit)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_Show500TurnHistory(benchmark::State& state)
{
    const QList<ChatTurn> turns = history(500);
    for (auto _ : state) {
        state.PauseTiming();
        auto* panel = new AIChatPanel;
        panel->resize(kPanelSize);
        panel->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        panel->setHistory(turns);
        QCoreApplication::sendPostedEvents();
        panel->repaint();
        state.PauseTiming();
        if (panel->list()->bubble(int(turns.size()) - 1) == nullptr) state.SkipWithError("the last turn is not shown");
        delete panel;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Show500TurnHistory)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
