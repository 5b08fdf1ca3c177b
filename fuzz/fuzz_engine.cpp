// Plays KUBOMAT on the headless console from the fuzzer's input, whole games
// one after another through the real game loop, and checks every tick with
// the game watch (invariants.h): the well, walls and floor, the falling shape,
// the score, the key handling and the screen.
//
// Input: two bytes for the calendar clock (and so the shapes that come), then
// for each game one byte whose low two bits say how many arrow keys are typed
// before its first tick, then instruction bytes, one at a time whenever the
// last one is done. Low three bits, then what the other five (a) mean:
//   0    type nothing, then wait a ticks
//   1-4  Left, Right, Up or Down, (a & 3) + 1 times at once; wait a >> 2 ticks
//   5    a plain key (space, Enter, letters, Backspace, bytes above 127);
//        wait a >> 3 ticks
//   6    a & 16: a burst of 14 to 29 keys at once, more than one key drain
//        takes; else some other extended key (Home, F1, 0 0, 0 27...)
//   7    steer the shape until it lands: a & 2 to where the plain player
//        (player.h) would put it, else to the column and direction that the
//        next byte picks; a & 1 pushes it down once it is there.
// Once the input is used up (or after many ticks), Esc until the game ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "kubomat.h"
#include "support/invariants.h"
#include "support/player.h"

namespace {

using kubomat::watch::GameWatch;
using kubomat::watch::Key;

constexpr std::uint8_t plain_keys[8] = {' ', 13, 'a', 'Q', 8, 127, 224, 255};
constexpr std::uint8_t other_codes[16] = {71,  79,  73, 81, 82, 83, 59,  68,
                                          133, 134, 0,  27, 13, 1,  255, 224};
constexpr int max_ticks = 20000;
constexpr int max_games = 40;

const Key& arrow(int i) {
    static const Key arrows[4] = {kubomat::watch::left_key, kubomat::watch::right_key,
                                  kubomat::watch::up_key, kubomat::watch::down_key};
    return arrows[i & 3];
}

Key dismiss_key(int game) {
    static const Key keys[6] = {Key::plain(' '),        kubomat::watch::esc_key,
                                kubomat::watch::up_key, kubomat::watch::down_key,
                                Key::plain(13),         Key::plain('x')};
    return keys[game % 6];
}

[[noreturn]] void report(const std::string& what) {
    std::fprintf(stderr, "engine fault: %s\n", what.c_str());
    std::abort();
}

// The state of the game at program start.
void reset_game() {
    for (auto& column : kubomat::playfield)
        for (auto& cell : column) cell = 0;
    kubomat::bxpos = kubomat::bypos = kubomat::bshape = kubomat::bdir = 0;
    kubomat::oldbxpos = kubomat::oldbypos = kubomat::oldbshape = kubomat::oldbdir = 0;
    kubomat::blockdown = 0;
    kubomat::score = 0;
    kubomat::pressedkey = kubomat::extendedkey = 0;
}

class Script {
  public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return pos_ >= size_; }
    std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }

    // The keys for the tick that has just run; its key drain reads them.
    void tick(GameWatch& watch) {
        if (steering_) {
            Key k;
            if (!watch.landed()) {
                if (kubomat::watch::steering_key(target_x_, target_dir_, drop_, k)) watch.type(k);
                return;
            }
            steering_ = false;
        }
        if (wait_ > 0) {
            --wait_;
            return;
        }
        if (done() || watch.total_ticks() > max_ticks) {
            watch.type(kubomat::watch::esc_key);
            return;
        }
        const std::uint8_t b = next();
        const int a = b >> 3;
        switch (b & 7) {
            case 0:
                wait_ = a;
                break;
            case 1:
            case 2:
            case 3:
            case 4:
                for (int i = 0; i <= (a & 3); ++i) watch.type(arrow((b & 7) - 1));
                wait_ = a >> 2;
                break;
            case 5:
                watch.type(Key::plain(plain_keys[a & 7]));
                wait_ = a >> 3;
                break;
            case 6:
                if (a & 16) {
                    for (int i = 0; i < 14 + (a & 15); ++i) {
                        const int k = (i * 5 + a) % 6;
                        watch.type(k < 4 ? arrow(k) : k == 4 ? Key::plain(' ') : Key::extended(71));
                    }
                } else {
                    watch.type(Key::extended(other_codes[a & 15]));
                }
                break;
            default: {
                if (a & 2) {
                    const auto best = kubomat::watch::best_placement(
                        kubomat::watch::observed_board(), kubomat::bshape, a >> 2);
                    target_x_ = best.x;
                    target_dir_ = best.dir;
                } else {
                    const std::uint8_t t = next();
                    target_x_ = 3 + t % 19;
                    target_dir_ = (t / 19) % 4;
                }
                drop_ = (a & 1) != 0;
                steering_ = true;
                break;
            }
        }
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    int wait_ = 0;
    bool steering_ = false;
    int target_x_ = 0;
    int target_dir_ = 0;
    bool drop_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return -1;
    reset_game();
    console::HeadlessBackend& backend = console::install_headless();
    backend.set_calendar_base(1'700'000'000 + (data[0] | data[1] << 8));

    Script script(data + 2, size - 2);
    GameWatch watch(backend);
    int game = 0;
    backend.on_sleep([&] {
        if (!watch.after_tick()) report(watch.error());
        script.tick(watch);
        watch.finish_tick(dismiss_key(game));
    });

    do {
        const std::uint8_t start = script.next();
        watch.begin_game();
        for (int i = 0; i < (start & 3); ++i) watch.type(arrow(start >> (2 + 2 * i)));
        try {
            kubomat::play();
        } catch (const console::ScriptExhausted&) {
            watch.script_exhausted();
            report(watch.error());
        }
        if (!watch.after_game()) report(watch.error());
        ++game;
    } while (!script.done() && game < max_games);

    backend.on_sleep(nullptr);
    return 0;
}
