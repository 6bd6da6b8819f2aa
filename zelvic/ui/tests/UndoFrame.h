#pragma once
// A bank built in code for command and undo tests: two performances with
// send units, two programs that share a group, groups with inserts,
// switchers and several splits, waves written by sox with loops and slices,
// and a wave matrix. Its state is the plug-in's state image with every wave
// embedded (the documents of all items inside it) plus every item's
// modified flag, so a test compares what undo gives back byte for byte.
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Fixtures.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

namespace UiTest {

struct BankState {
    std::vector<unsigned char> image;
    std::vector<bool> modified;  // one per item the frame knows
    bool operator==(const BankState&) const = default;
};

// Counts the selection and event notices given while the engine mutex is
// held: listeners rebuild views, and the audio call only tries the mutex, so
// its blocks are silence meanwhile.
class LockedNotices {
  public:
    LockedNotices(ZV::Zelvic& z, ZV::Ui::Editor& e) : z_(z) {
        auto probe = [this] {
            bool got = false;
            std::thread audio([&] { got = ZV::Zelvic::TryLock(z_).owns(); });
            audio.join();
            if (!got) ++locked_;
        };
        heard_.emplace_back(new auto(e.performances.listen([probe](auto&) { probe(); })));
        heard_.emplace_back(new auto(e.slots.listen([probe](auto&) { probe(); })));
        heard_.emplace_back(new auto(e.programs.listen([probe](auto&) { probe(); })));
        heard_.emplace_back(new auto(e.groups.listen([probe](auto&) { probe(); })));
        heard_.emplace_back(new auto(e.splits.listen([probe](auto&) { probe(); })));
        heard_.emplace_back(new auto(e.waves.listen([probe](auto&) { probe(); })));
        heard_.emplace_back(new auto(e.loops.listen([probe](auto&) { probe(); })));
        heard_.emplace_back(new auto(e.matrices.listen([probe](auto&) { probe(); })));
        heard_.emplace_back(new auto(e.cells.listen([probe](auto&) { probe(); })));
        heard_.emplace_back(new auto(e.sendEffects.listen([probe](auto&) { probe(); })));
        heard_.emplace_back(new auto(e.listen([probe](const ZV::Ui::Event&) { probe(); })));
    }
    int locked() const { return locked_; }

  private:
    ZV::Zelvic& z_;
    int locked_ = 0;
    std::vector<std::shared_ptr<void>> heard_;
};

// Every test on the frame checks that no view was told while the engine
// mutex was held (see LockedNotices).
struct UndoFrame {
    UndoFrame();
    ~UndoFrame();

    BankState state();
    // Selects the performance and the slot (and so its program).
    void selectSlot(unsigned performance, unsigned slot);
    void selectGroups(std::initializer_list<unsigned> positions, unsigned current);
    void selectWaves(std::initializer_list<unsigned> positions, unsigned current);
    // A sox-written wave of the frame's folder.
    MvLib::SharedRef<MvPlug::Wave> soxWave(const std::string& name, const std::string& effect, int channels);

    MvTest::TempDir dir;
    Fixture fixture;
    ZV::Zelvic& z;
    ScriptedEditor& e;
    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;    // looped, sliced, plain, matrix cell
    MvLib::SharedRef<ZV::WaveMatrix> matrix;              // 2 x 2
    std::vector<MvLib::SharedRef<ZV::Group>> groups;      // G0 G1 G2 G3
    std::vector<MvLib::SharedRef<ZV::Program>> programs;  // P0 {G0 G1 G2}, P1 {G1 G3}
    std::vector<MvLib::SharedRef<ZV::ProgramSlot>> slots;
    std::vector<MvLib::SharedRef<ZV::Performance>> performances;
    std::optional<LockedNotices> notices;  // from the end of the set-up
};

// One typical edit of a change kind: the selection it needs and the change,
// which draws its values from the generator.
struct EditRow {
    ZV::Ui::Edit kind;
    const char* name;
    void (*select)(UndoFrame&);
    void (*edit)(UndoFrame&, std::mt19937&);
};
const std::vector<EditRow>& editRows();
inline void PrintTo(const EditRow& row, std::ostream* os) {
    *os << row.name;
}

// Selects, then runs the edit inside one edit group of its kind.
void runRow(UndoFrame& f, const EditRow& row, std::mt19937& rng);

}  // namespace UiTest
