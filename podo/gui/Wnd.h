#pragma once
// One window of the window layer: either made here (a child of another
// podoWnd's window, or a plain hidden window of its own) and destroyed
// with the wrapper, or attached to a window someone else owns. Without a
// window every operation but create does nothing.
#include <memory>

#include "sys/win/Win.h"

class podoWnd {
  public:
    podoWnd();
    virtual ~podoWnd();
    podoWnd(const podoWnd&) = delete;
    podoWnd& operator=(const podoWnd&) = delete;

    virtual bool create(podoWnd* parent, int x, int y, int width, int height);
    virtual void destroy();
    virtual bool isCreated() const { return created; }
    virtual void attach(Sys::Win::Window* window);
    virtual Sys::Win::Window* handle() const { return window; }
    virtual void show(bool visible);
    virtual void hide() { show(false); }
    virtual void update();
    virtual void bringToFront();
    virtual void move(int x, int y);
    virtual void resize(int width, int height);
    virtual void setBounds(int x, int y, int width, int height);

  private:
    struct Blank;  // draws nothing: the window is an owner and a place
    bool created = false;
    Sys::Win::Window* window = nullptr;
    std::unique_ptr<Sys::Win::Window> own;
    std::unique_ptr<Blank> listener;
};
