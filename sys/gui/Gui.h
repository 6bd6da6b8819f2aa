#pragma once
// The window and drawing layers (sys/win, sys/gfx) as a plug-in reaches
// them. Programs link the layers themselves. A plug-in links trampolines
// instead: the layers and the libraries under them (X11, cairo, Pango and
// theirs) sit in a module of their own, loaded at the first call, so that a
// host's scan of the plug-in loads none of them.
#include <string>

namespace Sys::Gui {

// Loads the module when it is not loaded yet; std::runtime_error naming the
// module and the cause when it cannot be had. Call it before the first use
// of the layers, where a failure can still be reported: a call through a
// trampoline that cannot be resolved ends the process.
void require();

// Whether the layers are in this program or library (always, when linked
// directly), without loading them. Before they are, no window of ours
// exists, nothing is pumped and no timer can fire.
bool loaded();

// fn runs once the layers are loaded: now, when they are. On the user
// interface thread.
void whenLoaded(void (*fn)());

}  // namespace Sys::Gui
