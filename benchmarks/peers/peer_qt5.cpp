// The Qt5 peer: Peekaboo's window as a Qt5 widgets program would make it.
// A frameless widget of 600 x 520 at Peekaboo's place that paints a QImage
// of the frame and is masked by a QRegion of the frame's shown runs. A press
// in the title band moves it while the button is held; the last 10 columns
// resize it by the right edge, the last 10 columns and rows by the corner
// (size = pointer - corner of the window + 10, never below 600 x 520), by
// our own arithmetic. Each size the widget takes draws the whole frame again
// and sets the whole mask.
#include "scene.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QVector>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

class Peer : public QWidget {
public:
    explicit Peer(const scene::Art& art) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), art_(art)
    {
        setMinimumSize(scene::kMinimumWidth, scene::kMinimumHeight);
        resize(scene::kMinimumWidth, scene::kMinimumHeight);
        // Painted whole each time: nothing for Qt to clear first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        DrawFrame();  // masked before it shows
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (frame_.size() != size())
            DrawFrame();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, frame_);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const int x = event->x(), y = event->y();
        corner_ = event->globalPos() - event->pos();
        grab_ = event->pos();
        const bool rightEdge = x >= width() - scene::kGrip;
        const bool closeButton = x >= width() - 67 && x < width() - 21 && y < 20;
        if (rightEdge && y >= height() - scene::kGrip)
            drag_ = Drag::Corner;
        else if (rightEdge)
            drag_ = Drag::Width;
        else if (y < scene::kTitleHeight && !closeButton)
            drag_ = Drag::Move;
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            drag_ = Drag::Idle;
    }

    // Qt hands over the latest of the queued motions only.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint at = event->globalPos();
        switch (drag_) {
        case Drag::Idle:
            break;
        case Drag::Move:
            corner_ = at - grab_;
            move(corner_);
            break;
        case Drag::Width:
            resize(std::max(scene::kMinimumWidth, at.x() - corner_.x() + scene::kGrip), height());
            break;
        case Drag::Corner:
            resize(std::max(scene::kMinimumWidth, at.x() - corner_.x() + scene::kGrip),
                   std::max(scene::kMinimumHeight, at.y() - corner_.y() + scene::kGrip));
            break;
        }
    }

private:
    enum class Drag { Idle, Move, Width, Corner };

    // Draws the frame at the widget's size and masks the widget by it.
    void DrawFrame()
    {
        frame_ = QImage(size(), QImage::Format_RGB32);
        auto* pixels = reinterpret_cast<std::uint32_t*>(frame_.bits());
        const int stride = frame_.bytesPerLine() / 4;
        scene::Render(art_, pixels, stride, width(), height());
        scene::ShownRectangles(pixels, stride, width(), height(), runs_);
        rects_.resize(static_cast<int>(runs_.size()));
        for (std::size_t i = 0; i < runs_.size(); ++i)
            rects_[static_cast<int>(i)] = QRect(runs_[i].x, runs_[i].y, runs_[i].width, runs_[i].height);
        QRegion shown;
        shown.setRects(rects_.constData(), rects_.size());  // banded, as the runs are
        setMask(shown);
    }

    const scene::Art& art_;
    QImage frame_;
    std::vector<scene::Rectangle> runs_;
    QVector<QRect> rects_;
    Drag drag_ = Drag::Idle;
    QPoint corner_;  // the window's corner on the root, as of the press
    QPoint grab_;    // where the window was taken, for a move
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    const scene::Art* art = nullptr;
    try {
        art = &scene::EmbeddedArt();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peer_qt5: %s\n", e.what());
        return 1;
    }
    QApplication application(argc, argv);
    Peer peer(*art);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    peer.move(scene::CentredLeft(screen.width()), scene::CentredTop(screen.height()));
    peer.show();
    return application.exec();
}
