// What a test of the game starts from: the state of a fresh process.
//
// The game keeps its board, shapes, score, keys, menu selection and set-up
// in variables of its own, and the console its back end, screen and random
// seed; a test that runs after another in the same process would otherwise
// see what that one left. Each fixture that uses them calls reset() first,
// so that every test passes alone, in any order and in one process.
#pragma once

namespace fresh_state {

// The game's variables as they were when the process started, no back end
// installed, a fresh screen and the random seed of a fresh process.
void reset();

}  // namespace fresh_state
