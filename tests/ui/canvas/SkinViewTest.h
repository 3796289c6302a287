#pragma once

#include "canvas/CanvasDensityStore.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// A marquee or cat skin on screen at `startSize` with its own density store, stamped by a clock
// the test sets (`now`), and every signal recorded in `log`: a tag by its name, "background",
// "dream". Frames run only when the test draws or advances one.
template <typename View>
class SkinViewTest : public ::testing::Test {
public:
    static TagStat tag(const QString& name, int count, const QString& canonicalId = {})
    {
        TagStat t;
        t.name = name;
        t.count = count;
        t.canonicalId = canonicalId;
        return t;
    }

protected:
    explicit SkinViewTest(QSize startSize) : m_startSize(startSize) {}

    void SetUp() override
    {
        density = std::make_unique<CanvasDensityStore>();
        view = std::make_unique<View>(*density);
        view->setTimeSource([this] { return now; });
        view->resize(m_startSize);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        QObject::connect(view.get(), &View::tagSelected, [this](const TagStat& t) { log << t.name; });
        QObject::connect(view.get(), &View::backgroundClicked, [this] { log << QStringLiteral("background"); });
        QObject::connect(view.get(), &View::dreamClicked, [this] { log << QStringLiteral("dream"); });
    }

    TempHome home;
    std::unique_ptr<CanvasDensityStore> density;
    std::unique_ptr<View> view;
    double now = 7e8;
    QStringList log;

private:
    QSize m_startSize;
};
