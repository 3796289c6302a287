// Text extraction throughput over a folder of generated HTML and plain-text files (files/s and
// bytes/s), and the HTML reduction of one 5 MB page full of unclosed elements, which a lazy
// regular expression would scan once per opening.
#include "extract/DocumentExtractor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>

namespace {

const char* const kWords[] = {"harbour", "ferry", "budget", "island", "report", "garden", "bridge", "library",
                              "council", "market", "river", "station", "museum", "festival", "archive", "summer"};

// Steps through the word list by 3 from seed * 7, modulo 16. As 3 shares no factor with 16, up to
// sixteen words in a row differ: seed 1 starts at index 7, then 10, then 13, giving "library river
// festival". Seeds 16 apart give the same text.
QString sentence(int seed, int words)
{
    QString s;
    for (int i = 0; i < words; ++i) {
        if (i) s += QLatin1Char(' ');
        s += QLatin1String(kWords[(seed * 7 + i * 3) % 16]);
    }
    return s + QLatin1Char('.');
}

struct Corpus {
    QTemporaryDir dir;
    QStringList files;
    qint64 bytes = 0;

    // Even indexes become HTML and odd ones plain text, 100 of each when every file opens, over
    // the same kind of 40-line body.
    Corpus()
    {
        for (int i = 0; i < 200; ++i) {
            QString body;
            for (int p = 0; p < 40; ++p) body += sentence(i + p, 12) + QLatin1Char('\n');
            const bool html = i % 2 == 0;
            QString content = body;
            if (html) {
                content = QStringLiteral("<!DOCTYPE html><html><head><title>Page %1</title><style>p{margin:0}</style>"
                                         "<script>var n = %1; if (n < 3) { n++; }</script></head><body>")
                              .arg(i);
                // The body ends in a newline, so without SkipEmptyParts the split would add an
                // empty 41st paragraph.
                for (const QString& line : body.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    content += QStringLiteral("<p class=\"t\">") + line + QStringLiteral(" &amp; more&nbsp;&#8212;</p>\n");
                content += QStringLiteral("<!-- footer --></body></html>");
            }
            const QString path = dir.filePath(QStringLiteral("file%1.%2").arg(i).arg(html ? "html" : "txt"));
            QFile f(path);
            // A file that cannot be opened enters neither the list nor the byte count, so both
            // rates cover the same files.
            if (!f.open(QIODevice::WriteOnly)) continue;
            const QByteArray data = content.toUtf8();
            f.write(data);
            bytes += data.size();
            files.append(path);
        }
    }
};

void BM_ExtractFolder(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count; the files are written once, outside the timed loop.
    static Corpus corpus;
    for (auto _ : state) {
        for (const QString& path : corpus.files) benchmark::DoNotOptimize(DocumentExtractor::extract(path));
    }
    // The library multiplies this per-pass count by the iterations itself, whereas
    // SetBytesProcessed below takes the total.
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(corpus.files.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(corpus.bytes * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ExtractFolder)->Unit(benchmark::kMillisecond);

void BM_HtmlUnclosedElements(benchmark::State& state)
{
    static const QString page = [] {
        QString s;
        // 57 characters with no closing tag or comment end; 87,720 copies reach 5,000,040
        // characters.
        const QString chunk = QStringLiteral("<script>x <style>y <!-- z <noscript>w <p>text &amp; more ");
        while (s.size() < 5 * 1000 * 1000) s += chunk;
        return s;
    }();
    for (auto _ : state) benchmark::DoNotOptimize(DocumentExtractor::htmlToText(page));
    // The page is pure ASCII, so its count of UTF-16 units equals its UTF-8 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(page.size()) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_HtmlUnclosedElements)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so whatever remains is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
