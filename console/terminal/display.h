// The one owner of what the terminal shows: what the writer knows the
// terminal shows (Shown), and the last frame the model presented, kept by
// the console's change check (ScreenSnapshot). The back end presents frames and says when the
// terminal may show something else (invalidate); drawing brings the terminal to the last frame
// through the writer.
#pragma once

#include <string>

#include "console/screen.h"
#include "terminal/geometry.h"
#include "terminal/writer.h"

namespace console::term {

class Display {
  public:
    // The writer must outlive the display.
    explicit Display(const Writer& writer) : writer_(writer) {}

    // Takes the model's frame; returns whether the terminal must be drawn
    // (the frame is new, or the terminal shows something else).
    bool present(const Screen& screen);
    // Forgets what the terminal shows (it was resized, continued, taken
    // anew, or written over by someone else): the next draw repaints.
    void invalidate() {
        shown_.forget();
        stale_ = true;
    }
    // Whether the terminal is behind the last frame.
    bool stale() const { return stale_; }

    // Appends what brings the terminal to the last frame on a terminal of
    // `geometry`.
    void draw(const Geometry& geometry, std::string& out);
    // Appends the size notice for `geometry` (see Writer::notice); the
    // screen is drawn anew once the size fits.
    void notice(const Geometry& geometry, std::string& out);

    const Shown& shown() const { return shown_; }

  private:
    Frame frame() const {
        return Frame{frame_.cells(), frame_.cursor_column(), frame_.cursor_row(),
                     frame_.cursor_shape()};
    }

    const Writer& writer_;
    Shown shown_;
    bool stale_ = true;
    ScreenSnapshot frame_;
};

}  // namespace console::term
