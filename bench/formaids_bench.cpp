// Timing of the focus highlight: rebuilding the glow of a 400 x 30 control, and moving it.
#include "formaids/focus_helper.h"
#include "formaids/glow_image.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

using namespace kvo::formaids;

namespace {

// A shown form with one 400 x 30 edit that has the focus and the glow.
struct Scene {
    QWidget form;
    QLineEdit* edit = new QLineEdit(&form);
    TPFocusHelper* helper = nullptr;

    Scene(int size, int blur)
    {
        form.resize(600, 200);
        edit->setGeometry(50, 50, 400, 30);
        helper = new TPFocusHelper(&form);
        helper->setSize(size);
        helper->setBlur(blur);
        form.show();
        QApplication::setActiveWindow(&form);
        edit->setFocus();
        QApplication::processEvents();
    }
};

// The whole rebuild: ring mask, blur, colour, merge, overlay picture, shape and placement.
void BM_RebuildGlow400x30(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const QRect r = scene.edit->geometry();
    const int before = scene.helper->RebuildCount();
    for (auto _ : state)
        scene.helper->ShowHelperOnControl(r);
    if (scene.helper->RebuildCount() - before != static_cast<int>(state.iterations()))
        state.SkipWithError("the glow was not rebuilt each time");
    const QSize picture = scene.helper->FocusWindow()->picture().size();
    state.SetLabel(QStringLiteral("picture %1x%2").arg(picture.width()).arg(picture.height()).toStdString());
}
BENCHMARK(BM_RebuildGlow400x30)->Args({4, 3})->Args({14, 9})->Unit(benchmark::kMicrosecond);

// Moving the control (a scrolled panel, a form being dragged): the picture is reused.
void BM_MoveGlow400x30(benchmark::State& state)
{
    Scene scene(4, 3);
    const int before = scene.helper->RebuildCount();
    int step = 0;
    for (auto _ : state)
        scene.edit->move(50 + (++step & 15), 50);
    if (scene.helper->RebuildCount() != before)
        state.SkipWithError("moving rebuilt the glow");
}
BENCHMARK(BM_MoveGlow400x30)->Unit(benchmark::kMicrosecond);

// The blur alone on the 409 x 39 mask of that control.
void BM_BlurMask409x39(benchmark::State& state)
{
    QImage mask;
    DrawGlowMask(mask, 409, 39, 0, gpAfterControl, 4, 5, 0);
    for (auto _ : state) {
        QImage copy = mask.copy();
        BlurBitmap(copy, static_cast<double>(state.range(0)));
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_BlurMask409x39)->Arg(3)->Arg(9)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
