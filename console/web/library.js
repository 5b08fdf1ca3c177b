// The page's side of the web back end (an Emscripten JavaScript library).
// Each run of the program is given a `kubomatPage` object by the page
// (web/kubomat.js): it draws the cells, and tells when a key has come.

mergeInto(LibraryManager.library, {
  // Draws the screen: `count` cells from `cells`, each the character in the
  // upper 24 bits and the attribute in the low 8; the cursor at a 1-based
  // screen position, with its shape (0 hidden, 1 block, 2 normal).
  kubomat_web_present: function(cells, count, cursorColumn, cursorRow, cursorShape) {
    Module['kubomatPage'].present(HEAPU32.subarray(cells >> 2, (cells >> 2) + count),
                                  cursorColumn, cursorRow, cursorShape);
  },

  // Gives the page's live region a text to read out.
  kubomat_web_announce: function(text) {
    Module['kubomatPage'].announce(UTF8ToString(text));
  },

  // Tells the page which screen shows (0 none of the program's own, 1 the
  // menu, 2 a game, 3 the game-over screen) and sums it up.
  kubomat_web_screen: function(scene, summary) {
    Module['kubomatPage'].screen(scene, UTF8ToString(summary));
  },

  // Pauses the program until the page has a key for it. No timer runs
  // meanwhile: the page's key handler wakes it.
  kubomat_web_wait_key__deps: ['$Asyncify', '$callUserCallback'],
  kubomat_web_wait_key: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      Module['kubomatPage'].whenKey(function() {
        callUserCallback(wakeUp);
      });
    });
  },

  // Pauses the program for at least `milliseconds`.
  kubomat_web_sleep__deps: ['$Asyncify', '$callUserCallback'],
  kubomat_web_sleep: function(milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      Module['kubomatPage'].after(milliseconds, function() {
        callUserCallback(wakeUp);
      });
    });
  },
});
