// The programs' windows open whole on the screen, wherever the window manager would have put
// them.
#include "apps/common/window_placement.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>
#include <string>

#include "testing/qt_app.h"

namespace zel::apps {
namespace {

// Serves events until the window is on the screen, for at most a minute.
bool Exposed(QWidget& window) {
    QElapsedTimer t;
    t.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return window.windowHandle() && window.windowHandle()->isExposed();
}

std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

TEST(WindowPlacement, UnplacedWindowsOpenCentredAndWholeOnTheScreenPlacedOnesKeepTheirPlace) {
    qttest::App();
    KeepWindowsOnScreen();
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    // As the agent's window: a text view over a status line, at the size it asks for.
    QMainWindow agentLike;
    agentLike.setCentralWidget(new QPlainTextEdit(&agentLike));
    agentLike.statusBar()->showMessage(QStringLiteral("Messages Received 0"));
    agentLike.show();
    ASSERT_TRUE(Exposed(agentLike));
    const QRect frame = agentLike.frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << Text(frame) << " on " << Text(area);
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1) << Text(frame);
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1) << Text(frame);

    // Made larger than the screen before it opens: it is made to fit.
    QMainWindow large;
    large.setCentralWidget(new QPlainTextEdit(&large));
    large.resize(area.size() + QSize(200, 300));
    large.show();
    ASSERT_TRUE(Exposed(large));
    EXPECT_TRUE(area.contains(large.frameGeometry()))
        << Text(large.frameGeometry()) << " on " << Text(area);

    // Placed by its program: left where it was put.
    QMainWindow placed;
    const QPoint at = area.topLeft() + QPoint(10, 20);
    placed.move(at);
    placed.show();
    ASSERT_TRUE(Exposed(placed));
    EXPECT_EQ(placed.pos(), at);
}

}  // namespace
}  // namespace zel::apps
