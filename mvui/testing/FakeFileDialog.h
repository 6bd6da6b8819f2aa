/*
 * Provides two recorders for testing file dialog code without a real dialog. The window keeps
 * check box states in a map that code under test and the test itself can both write, and logs each
 * change in order. The runner turns each hook call into a short line of text.
 */
#pragma once
// Test support: a file dialog window with scripted check boxes and path,
// and a selector runner that records what the hook hands it.
#include <map>
#include <string>
#include <vector>

#include "mvui/dialogs/FileSelectorHook.h"

namespace MvUiTest {

using namespace MvUi;

class FakeFileDialogWindow : public FileDialogWindow {
  public:
    void checkButton(int id, unsigned state) override {
        checks.push_back({id, state});
        checked[id] = state;
    }
    // An id that was never set reads as 0, and asking does not add it to the map.
    unsigned isButtonChecked(int id) override { return checked.count(id) ? checked[id] : 0; }
    std::u16string getFilePath() override {
        ++pathQueries;
        return path;
    }

    std::vector<std::pair<int, unsigned>> checks;
    std::map<int, unsigned> checked;
    std::u16string path;
    int pathQueries = 0;
};

class RecordingFileRunner : public FileSelector::Impl {
  public:
    using FileSelector::Impl::Impl;
    long OnCheckButtonToggled(void* dialog, int id, bool checked) override {
        calls.push_back("toggled " + std::to_string(id) + (checked ? " 1" : " 0") +
                        (dialog ? "" : " no dialog"));
        // Recorded first and then handled by the real implementation, unlike button clicks, which
        // stop at the record.
        return FileSelector::Impl::OnCheckButtonToggled(dialog, id, checked);
    }
    long OnButtonClicked(void* dialog, int id) override {
        calls.push_back("clicked " + std::to_string(id) + (dialog ? "" : " no dialog"));
        return 0;
    }
    void selectionChanged(const char16_t* path) override {
        calls.push_back(path ? "selection" : "selection none");
        // A null path shows up in the calls only, so paths can be shorter than the list of
        // selections.
        if (path) paths.emplace_back(path);
    }
    int notify(Notified* sender, const char* message) override {
        calls.push_back(std::string("notify ") + (message == kMsgTimerFired ? "timer fired" : "other") +
                        (sender ? "" : " no sender"));
        return 0;
    }

    std::vector<std::string> calls;
    std::vector<std::u16string> paths;
};

}  // namespace MvUiTest
