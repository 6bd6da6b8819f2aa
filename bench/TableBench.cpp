// Tables: painting an update of 20 rows in the middle of a short and of a
// very long table. The rows drawn come from the update rectangle, so both
// cost the same.
#include <benchmark/benchmark.h>

#include "mvui/tables/DataTable.h"
#include "mvui/testing/Recording.h"

namespace {

using namespace MvUi;

// A model whose drawing only counts, so the time measured is the table's own work and not that of
// filling cells.
struct Rows : TableModelBase {
    int rows;
    // Cells and row backgrounds both count here; header cells do not.
    long calls = 0;
    explicit Rows(int n) : rows(n) {}
    int numRows(DataTable&) override { return rows; }
    int numColumns(DataTable&) override { return 3; }
    bool getColumnWidthRange(int, double& lo, double& hi, DataTable&) override {
        lo = 60;
        hi = 120;
        return true;
    }
    double getRowHeight(DataTable&) override { return 16; }
    void drawHeaderCell(DrawContext&, const Rect&, int, int, DataTable&) override {}
    void drawCell(DrawContext&, const Rect&, int, int, int, DataTable&) override { ++calls; }
    void drawRowBackground(DrawContext&, const Rect&, int, int, DataTable&) override { ++calls; }
};

void BM_TablePaint20Rows(benchmark::State& state) {
    MvUiTest::ScopedTestSupport support;
    Rows model(int(state.range(0)));
    // The table is handed a pointer to model, which is declared first and so is destroyed after
    // it.
    auto table =
        MvLib::makeRef<DataTable>(&model, nullptr, DataTable::kHorizontalLines | DataTable::kVerticalLines);
    table->setViewSize(Rect(0, 0, 400, 400));
    table->layout();
    DataTable::ContentView& cells = *table->contentView;
    // Two more than the 16 that getRowHeight returns; change the two together or the update no
    // longer spans 20 rows.
    const double pitch = 18;
    const double top = cells.viewRect.top + (model.rows / 2) * pitch;
    // With 100 rows the update starts 900 below the top of the view, with 100000 rows 900,000
    // below. It is 358 high both times, 20 pitches less the last gap of 2.
    const Rect update(0, top, 400, top + 20 * pitch - 2);
    MvUiTest::RecordingContext context(Rect(0, 0, 400, 400));
    long perPaint = 0;
    for (auto _ : state) {
        // Without this the recorded calls would pile up from pass to pass.
        context.calls.clear();
        const long before = model.calls;
        cells.drawRect(context, update);
        perPaint = model.calls - before;
        benchmark::DoNotOptimize(perPaint);
    }
    state.counters["model calls"] = double(perPaint);
}
BENCHMARK(BM_TablePaint20Rows)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
