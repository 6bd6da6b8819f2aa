#pragma once
// One playable instrument: an ordered list of groups plus program-wide values.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"
#include "mvplug/wave/SoundItem.h"
#include "zelvic/model/Group.h"
#include "zelvic/model/GroupParams.h"
#include "zelvic/model/RoundRobin.h"

namespace ZV {

class Icon;

class Program : public MvPlug::SoundItem, public RoundRobin {
  public:
    using GroupRef = MvLib::SharedRef<Group>;
    using Groups = std::vector<GroupRef>;

    explicit Program(const std::u16string& name = std::u16string());
    // Shares the groups; the round robin starts at 0.
    Program(const Program& o);
    // A copy with its own copies of the groups, named and placed after name.
    Program(const Program& o, const std::u16string& name);
    // The round robin keeps its value.
    Program& operator=(const Program& o);
    ~Program() override;

    bool operator==(const Program& o) const;
    bool operator!=(const Program& o) const { return !(*this == o); }

    static Program& none();
    bool isNotNone() const { return this != &none(); }

    bool isModified() const override;
    void clearModified() override;
    std::size_t memUsage() const override;

    const Groups& groups() const { return groups_; }
    Groups& groups() { return groups_; }
    void addGroup(Group* g) { groups_.emplace_back(g); }
    void appendGroups(const Groups& gs) { groups_.insert(groups_.end(), gs.begin(), gs.end()); }
    void removeGroup(Group* g);
    void clearGroups() { groups_.clear(); }
    void clear();
    void cloneGroups();
    // The importers' clean-up of a fresh program: mirrored-pan twins become
    // one centred group when removeDuplicates is set, then key-adjacent groups
    // that agree in everything else join. Defined beside the passes it runs.
    void mergeGroups(bool removeDuplicates);
    // Lays the slices of a wave out as "Fixed" groups, one split per slice from
    // key start up to end, each group moved up by whole octaves where it fits.
    void addSliceGroups(MvPlug::Wave& wave, std::int8_t start, std::int8_t end);

    KeyRange range;
    std::int8_t interpolation = 0;
    std::shared_ptr<Icon> icon;
    // The MIDI program an imported SoundFont preset answers to (bank × 128 +
    // preset), or -1; MIDI program changes look programs up by it.
    std::int32_t midiProgram = -1;

  private:
    Groups groups_;
};

}  // namespace ZV
