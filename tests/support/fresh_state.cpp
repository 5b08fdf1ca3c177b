#include "support/fresh_state.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "console/backend_interface.h"
#include "console/console.h"
#include "kubomat.h"

namespace fresh_state {

namespace {

namespace k = kubomat;

// The game's variables of one number each.
std::array<std::int16_t*, 14> numbers() {
    return {&k::bxpos,      &k::bypos,       &k::bshape,     &k::bdir,      &k::oldbxpos,
            &k::oldbypos,   &k::oldbshape,   &k::oldbdir,    &k::blockdown, &k::score,
            &k::pressedkey, &k::extendedkey, &k::menuoption, &k::setup_done};
}

// A copy of the game's variables. Their definitions initialise them with
// constants, so they hold their first values before any code runs, and the
// copy taken while the test program starts (at_start) holds those values.
struct Game {
    std::int16_t playfield[k::pf_width][k::pf_height];
    std::array<std::int16_t, 14> numbers;
    console::text_info old_textinfo;

    static Game now() {
        Game g{};
        std::memcpy(g.playfield, k::playfield, sizeof g.playfield);
        const auto from = fresh_state::numbers();
        for (std::size_t i = 0; i < from.size(); ++i) g.numbers[i] = *from[i];
        g.old_textinfo = k::old_textinfo;
        return g;
    }

    void restore() const {
        std::memcpy(k::playfield, playfield, sizeof playfield);
        const auto to = fresh_state::numbers();
        for (std::size_t i = 0; i < to.size(); ++i) *to[i] = numbers[i];
        k::old_textinfo = old_textinfo;
    }
};

const Game at_start = Game::now();

}  // namespace

void reset() {
    at_start.restore();
    // No back end, and the screen a fresh console has.
    console::install(nullptr);
    // Nor the words of the game's screens, which set-up gives.
    console::describe_screens({});
    // A fresh process draws as if seeded with 1, as the C library's rand().
    console::srand(1);
}

}  // namespace fresh_state
