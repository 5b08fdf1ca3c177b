// What the terminal shows, and the frame it is to show.
#include "terminal/display.h"

namespace console::term {

bool Display::present(const Screen& screen) {
    if (!frame_.update(screen)) return stale_;
    stale_ = true;
    return true;
}

void Display::draw(const Geometry& geometry, std::string& out) {
    writer_.update(shown_, frame(), geometry, out);
    stale_ = false;
}

void Display::notice(const Geometry& geometry, std::string& out) {
    writer_.notice(shown_, geometry, out);
    stale_ = true;
}

}  // namespace console::term
