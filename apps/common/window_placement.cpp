#include "apps/common/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace zel::apps {
namespace {

// The start of a span of `length` centred in [low, low + room), or `low` when it does not fit.
int Centred(int length, int low, int room) { return low + std::max(0, (room - length) / 2); }

void PlaceOnScreen(QWidget& window) {
    QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame the platform puts around the window. A window manager tells it only once the
    // window is mapped: until then, room is kept for a title bar and borders of the style's size.
    QSize margins = window.frameGeometry().size() - window.size();
    if (margins.isEmpty() && !window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        const QStyle* style = window.style();
        const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
        margins =
            QSize(2 * border,
                  style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window) + 2 * border);
    }
    const QSize fits = (area.size() - margins).expandedTo(window.minimumSize());
    if (window.width() > fits.width() || window.height() > fits.height())
        window.resize(window.size().boundedTo(fits));
    const QSize size = window.size() + margins;
    window.move(Centred(size.width(), area.left(), area.width()),
                Centred(size.height(), area.top(), area.height()));
}

class OnScreenPlacement : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The show event comes before the window is mapped: a place given now is where it opens.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            // Dialogs place themselves over their parent, kept on the screen, as they open.
            if (w->isWindow() && w->windowType() == Qt::Window && !w->testAttribute(Qt::WA_Moved) &&
                !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                PlaceOnScreen(*w);
        }
        return false;
    }
};

}  // namespace

void KeepWindowsOnScreen() {
    static QPointer<OnScreenPlacement> placement;
    if (placement) return;
    placement = new OnScreenPlacement(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(placement);
}

}  // namespace zel::apps
