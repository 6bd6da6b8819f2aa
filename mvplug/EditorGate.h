#pragma once
// Keeps a host's other threads out of what a plug-in's editor reads while
// the editor's thread is in the editor: its host calls (open, idle, close,
// keys), the window events the idle pumps and the redraws. The editor reads
// the engine's lists without the engine mutex, a block's gap being too short
// to draw in; a host's thread that replaces them goes through the gate. The
// editor's thread lets the others in while it waits for events in a modal
// loop or a drag. The audio thread never comes near it.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace MvPlug {

class EditorGate {
  public:
    // The editor's thread, around its host calls; nests.
    class Inside {
      public:
        explicit Inside(EditorGate& gate);
        ~Inside();
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

      private:
        EditorGate& gate_;
    };

    // Another thread, around a change of what the editor reads: waits until
    // the editor's thread is out, at most most. Nothing to wait for on the
    // editor's own thread.
    class Outside {
      public:
        Outside(EditorGate& gate, std::chrono::milliseconds most);
        ~Outside();
        Outside(const Outside&) = delete;
        Outside& operator=(const Outside&) = delete;
        // False when the wait ran out: the change then goes ahead beside
        // the editor, as it did before there was a gate.
        bool entered() const { return locked_ || here_; }

      private:
        EditorGate& gate_;
        bool locked_ = false;
        bool here_ = false;
    };

    // Whether the calling thread is inside this gate.
    bool heldHere() const;
    // The waits of modal loops and drags (on every window layer) let the
    // gates their thread holds go, and take them back after; once per process.
    static void observeWaits();

  private:
    // Around a wait: this thread's gates go, innermost first, and come back.
    static void letGoHere();
    static void takeBackHere();
    // A timed mutex the thread checker follows (it does not see a timed
    // mutex's timed lock).
    void lock();
    bool lockWithin(std::chrono::milliseconds most);
    void unlock();
    std::mutex mutex_;
    std::condition_variable free_;
    bool taken_ = false;
};

}  // namespace MvPlug
