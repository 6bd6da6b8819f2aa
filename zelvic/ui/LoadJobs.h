#pragma once
// The editor's load jobs: a temporary bank that a document loader reads
// into, the filters it calls back, and an edit group over the lists the
// load changes, so that a load is one undo step. The filter decides per
// item kind whether an item already loaded from the same file is reused or
// read again: by setting, by an answer earlier in the job, or by asking.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mvlib/Path.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/dialogs/ProgressScreen.h"
#include "zelvic/ui/dialogs/SaveFilter.h"

namespace ZV::Ui {

class PluginUi;

class UiLoadFilter : public LoadFilter {
  public:
    enum Policy : std::int32_t { Decide = 0, LoadNew = 1, UseLoaded = 2 };

    UiLoadFilter(PluginUi* editor, std::int32_t policy);

    void progress(const std::u16string& action, const std::u16string& item) override {
        process.progress(action, item);
    }
    void progress(const std::u16string& text) override { process.progress(text); }
    void finished() override { process.finished(); }

    MvPlug::Wave* findExistingWave(const MvLib::FS::FileInfo& file) override;
    Program* findExistingProgram(const MvLib::FS::FileInfo& file) override;
    Performance* findExistingPerformance(const MvLib::FS::FileInfo& file) override;
    WaveMatrix* findExistingWaveMatrix(const MvLib::FS::FileInfo& file) override;

    std::int32_t policy;
    PluginUi* editor;
    UiProcess process;

  private:
    // Whether the found item is to be used (true) or read again (false).
    bool useFound(std::int32_t& setting, const std::u16string& path);
};

class UiLoadJob {
  public:
    enum Variant { WholeContent, Waves, Programs, Performances, WaveMatrices };

    UiLoadJob(PluginUi& editor, Variant variant);
    ~UiLoadJob() noexcept(false);
    UiLoadJob(const UiLoadJob&) = delete;
    UiLoadJob& operator=(const UiLoadJob&) = delete;

    MvLib::FS::PathList searchPaths;

  private:
    // Begins the variant's change kinds; ends them last of all.
    struct Scope {
        Scope(Editor& editor, Variant variant);
        ~Scope() noexcept(false);
        Editor& editor;
        int count = 0;
    } scope_;

  public:
    UiLoadFilter filter;
    UiFindMissing findMissing;
    Bank bank;
    std::unique_ptr<ZVLoad> loader;
};

}  // namespace ZV::Ui
