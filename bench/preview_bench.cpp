// One repaint of the preview as the render loop does it, at its largest
// everyday size: 980 x 980 pixels composed into the off-screen picture by the
// render dialog's own DrawPreview, then put on the window in one copy. The
// plain loop of one SetPixel per pixel runs beside it for comparison. Needs a
// display (scripts/test's Xvfb, or the desktop's).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/draw_preview.h"
#include "app/ui/application.h"
#include "app/ui/dialog.h"
#include "app/ui/dialog_font.h"
#include "app/ui/event_dispatch.h"

namespace {

constexpr int SOURCE = 512;

// A window with nothing but the preview: big enough for a square of `side`
// beside the 120 pixels the buttons take.
class PreviewWindow : public CDialog {
public:
    explicit PreviewWindow(int side) : CDialog(&m_template, nullptr), m_side(side) {
        DialogBaseUnits base = DialogFontBaseUnits();
        m_template = {0,
                      0,
                      (side + 130) * 4 / base.x + 1,
                      (side + 20) * 8 / base.y + 1,
                      WS_POPUP | WS_VISIBLE | WS_CAPTION,
                      0,
                      "bench_preview",
                      "",
                      0,
                      nullptr,
                      0};
        // The start pattern, as the renderer paints it before the first pass.
        m_source.resize(SOURCE * SOURCE * 4);
        for (int y = 0; y < SOURCE; ++y)
            for (int x = 0; x < SOURCE; ++x) {
                uint8_t* p = &m_source[(y * SOURCE + x) * 4];
                p[0] = 255;
                p[1] = uint8_t(x / 2);
                p[2] = uint8_t(y / 2);
            }
    }

    // The render dialog's drawing, on a square of fixed side.
    void Compose(CDC* pDC) { DrawPreview(pDC, m_source.data(), m_side); }

    // The same square one SetPixel at a time, each pixel's source worked out
    // on its own.
    void ComposePerPixel(CDC* pDC) {
        for (int y = 0; y < m_side; ++y) {
            const int sourceRow = (y * SOURCE) / m_side;
            for (int x = 0; x < m_side; ++x) {
                const uint8_t* pixel = &m_source[(sourceRow * SOURCE + (x * SOURCE) / m_side) * 4];
                pDC->SetPixel(120 + x, 10 + y, RGB(pixel[0], pixel[1], pixel[2]));
            }
        }
    }

    void OnPaint() override {
        CDialog::OnPaint();
        CDC* pDC = GetDC();
        Compose(pDC);
        ReleaseDC(pDC);
    }

private:
    DialogTemplate m_template;
    int m_side;
    std::vector<uint8_t> m_source;
};

bool DisplayReady(benchmark::State& state) {
    static const bool opened = OpenDisplay();
    if (!opened) state.SkipWithError("no display: run under Xvfb or a desktop session");
    return opened;
}

// Composing alone: the SetPixel calls into the off-screen picture, with the
// context never released, so nothing is copied to the window.
void BM_PreviewCompose(benchmark::State& state) {
    if (!DisplayReady(state)) return;
    PreviewWindow window(int(state.range(0)));
    window.Create();
    for (auto _ : state) {
        CDC* pDC = window.GetDC();
        window.Compose(pDC);
        benchmark::DoNotOptimize(pDC->DrawnRect());
    }
    window.DestroyWindow();
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

void BM_PreviewComposePerPixel(benchmark::State& state) {
    if (!DisplayReady(state)) return;
    PreviewWindow window(int(state.range(0)));
    window.Create();
    for (auto _ : state) {
        CDC* pDC = window.GetDC();
        window.ComposePerPixel(pDC);
        benchmark::DoNotOptimize(pDC->DrawnRect());
    }
    window.DestroyWindow();
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

// The repaint the render loop makes once a second: compose, then one copy.
// Each repaint ends when the display has put it on the screen, so none
// overlaps the next.
void BM_PreviewRepaint(benchmark::State& state) {
    if (!DisplayReady(state)) return;
    PreviewWindow window(int(state.range(0)));
    window.Create();
    for (auto _ : state) {
        window.OnPaint();
        DispatchPendingEvents();
        SyncWithDisplay();
    }
    window.DestroyWindow();
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

}  // namespace

BENCHMARK(BM_PreviewCompose)->Arg(980)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewComposePerPixel)->Arg(980)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewRepaint)->Arg(980)->Arg(512)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
