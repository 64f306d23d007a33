// Box panels nested N deep (alternately horizontal and vertical, a label in
// the innermost) in a window: the time of the first layout pass and of a
// relayout after the window is resized, for growing N. The work should grow
// about with N squared at worst, never double per level.

#include "containers/hpanel.h"
#include "containers/vpanel.h"
#include "controls/label.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QWidget>

#include <cstdio>

namespace {

struct Result
{
    double firstMs = 0;
    double relayoutMs = 0;
};

Result run(int depth)
{
    QWidget window;
    auto *top = new VPanel;
    top->ensureInitialized();
    GeneralPanel *inner = top;
    for (int i = 0; i < depth; ++i) {
        GeneralPanel *nested = i % 2 ? static_cast<GeneralPanel *>(new VPanel) : new HPanel;
        inner->addControl(nested);
        inner = nested;
    }
    auto *label = new Label;
    label->set_Text(QStringLiteral("leaf"));
    inner->addControl(label);

    Result result;
    QElapsedTimer clock;
    clock.start();
    window.setLayout(top->layout());
    window.resize(400, 300);
    window.layout()->activate();
    result.firstMs = clock.nsecsElapsed() / 1e6;

    clock.restart();
    window.resize(500, 400);
    window.layout()->invalidate();
    window.layout()->activate();
    result.relayoutMs = clock.nsecsElapsed() / 1e6;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("Box panels nested N deep, one label in the innermost\n");
    for (int depth : { 10, 20, 30, 40, 60 }) {
        const Result r = run(depth);
        std::printf("  N = %2d: first layout %8.2f ms, relayout %8.2f ms\n", depth, r.firstMs, r.relayoutMs);
    }
    return 0;
}
