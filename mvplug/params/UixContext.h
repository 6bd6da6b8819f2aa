#pragma once
// The editor's context as the note fields see it: the octave base of note
// names and whether notes are shown as numbers. The editor implements it.

namespace MvPlug::Uix {

class UixContext {
  public:
    virtual int octaveBase() const = 0;
    virtual bool showsNoteNumbers() const = 0;

  protected:
    ~UixContext() = default;
};

}  // namespace MvPlug::Uix
