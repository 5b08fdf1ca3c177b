// The terminal's description (terminfo), read once at start into typed
// fields. Only the description is read: nothing here touches a terminal, so a
// description can be loaded for any terminal type, with or without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/geometry.h"
#include "terminal/terminfo_parse.h"
#include "terminal/terminfo_search.h"
#include "terminal/tparm.h"

namespace console::term {

// A key's string as the terminal sends it, with the scan code it stands for
// (see console/keys.h).
struct KeyString {
    std::string sequence;
    std::uint8_t scan_code = 0;
    friend bool operator==(const KeyString&, const KeyString&) = default;
};

// A capability read, by its terminfo name and its place in the compiled
// format's standard order of its kind (the format fixes the order).
struct CapabilityPlace {
    enum class Kind { flag, number, string };
    const char* name;
    Kind kind;
    std::size_t index;
};

// Every capability the description is read for.
std::span<const CapabilityPlace> capability_places();

// Shows a text with its non-printable bytes escaped (\x1b, \\ for a
// backslash), so that it can go into a message without acting on a terminal.
std::string escaped(std::string_view text);

// A terminal colour number (as for setaf/setab) as the older colour strings
// (setf/setb) number it: those put blue where the others put red, in both the
// base eight and the bright eight.
int legacy_colour_number(int colour);

// A terminal's capabilities. A string is empty when the terminal lacks it;
// those without parameters have their padding removed already, those with
// parameters are kept as the description spells them and are expanded by the
// member functions below. Numbers are -1 when the description has none.
struct Caps {
    std::string name;  // the terminal type as given

    // Cursor and screen.
    std::string cup;    // place the cursor (row, column; 0-based)
    std::string clear;  // clear the screen, cursor home
    std::string el;     // clear to the end of the line
    std::string ed;     // clear to the end of the screen
    std::string home;   // cursor to the top-left corner
    std::string hpa;    // cursor to a column of its row (parameter: column; 0-based)
    std::string vpa;    // cursor to a row, same column (parameter: row; 0-based)
    std::string cuf;    // cursor right n columns
    std::string cub;    // cursor left n columns
    std::string cud;    // cursor down n rows
    std::string cuu;    // cursor up n rows
    std::string cub1;   // cursor left one column
    std::string cuu1;   // cursor up one row
    std::string cr;     // cursor to the start of its row
    std::string ech;    // erase n characters from the cursor on, which stays
    std::string civis;  // hide the cursor
    std::string cnorm;  // the normal cursor
    std::string cvvis;  // the very visible cursor
    std::string smcup;  // enter the full-screen (alternate) screen
    std::string rmcup;  // leave it

    // Attributes and colours.
    std::string sgr0;   // all attributes and colours off
    std::string bold;   // bold (brighter)
    std::string rev;    // reverse video
    std::string smacs;  // line-drawing set on
    std::string rmacs;  // line-drawing set off
    std::string enacs;  // enable the line-drawing set (sent once at start)
    std::string acsc;   // pairs: line-drawing letter, the character sent for it
    std::string setaf;  // foreground, ANSI numbering (parameter: colour)
    std::string setab;  // background, ANSI numbering
    std::string setf;   // foreground, the older numbering (blue and red swapped)
    std::string setb;   // background, the older numbering
    std::string op;     // the terminal's own colour pair
    int colors = -1;

    // Keypad, meta key.
    std::string smkx;  // keypad sends its application strings
    std::string rmkx;
    std::string smm;  // meta mode on (eighth bit)
    std::string rmm;

    // Scrolling and editing.
    std::string csr;   // scroll region (parameters: top row, bottom row; 0-based)
    std::string ind;   // scroll up one line (at the region's bottom)
    std::string ri;    // scroll down one line (at the region's top)
    std::string indn;  // scroll up n lines
    std::string rin;   // scroll down n lines
    std::string il1;   // insert one line at the cursor's row
    std::string dl1;   // delete one line
    std::string il;    // insert n lines
    std::string dl;    // delete n lines
    std::string ich1;  // insert one character
    std::string ich;   // insert n characters
    std::string smir;  // insert mode on
    std::string rmir;  // insert mode off

    // Flags and sizes.
    bool am = false;    // writing the last column wraps to the next line
    bool xenl = false;  // ... but only at the next character (deferred wrap)
    bool bce = false;   // clearing and scrolling fill with the current background
    bool msgr = false;  // the cursor may move while attributes are on
    int lines = -1;
    int cols = -1;

    // The keys the console knows (arrows, Home, End, Page Up and Down, Insert,
    // Delete, F1-F12) whose strings the description has, each with its scan
    // code.
    std::vector<KeyString> keys;

    // Reads the description of `term` (null: $TERM) from the terminfo
    // database (TERMINFO, ~/.terminfo, TERMINFO_DIRS, then the `system`
    // directories) and checks its cursor addressing for an 80x24 terminal
    // (see fit_to). On failure returns nothing and sets `error` to one of:
    //   the TERM environment variable is not set
    //   unknown terminal type "NAME"  (also for a NAME that is no file name)
    //   terminal type "NAME" is a hardcopy terminal
    //   no terminal descriptions found for terminal type "NAME"
    //   terminal type "NAME" cannot place the cursor
    //   terminal type "NAME" has a damaged description
    //   terminal type "NAME" has a malformed cursor addressing string
    //   terminal type "NAME" has a meaningless cursor addressing string
    // with the name's non-printable bytes escaped; each fits an 80-column
    // line after "ERROR: " for names of up to 20 characters. No terminal is
    // needed, nor the terminal library: the compiled description is read
    // from its file and checked throughout (terminfo_parse.h), found as the
    // library finds it (terminfo_search.h). A damaged or unreadable first
    // match gives way to the next directory's.
    static std::optional<Caps> load(
        const char* term, std::string& error,
        std::span<const std::string_view> system = terminfo::kSystemDirectories);
    // The capabilities of a description read already, for the terminal type
    // `name`; fails as load() does for a description that cannot be used.
    static std::optional<Caps> of_entry(std::string_view name, const terminfo::Entry& entry,
                                        std::string& error);
    // As load(), without the check of the motions for a size: for a caller
    // that checks them (fit_to) once it knows the terminal's size, so that
    // they are expanded once. Fails for what needs no size: no TERM, an
    // unknown, hardcopy or damaged type, no cursor addressing.
    static std::optional<Caps> read(
        const char* term, std::string& error,
        std::span<const std::string_view> system = terminfo::kSystemDirectories);

    // Checks the strings that move the cursor on a terminal of `geometry`,
    // for every place and distance the writer can use there: the rows and
    // columns of the screen as it stands on the terminal, the first column,
    // and the first and last row (and where the size notice stands, for a
    // terminal too small). Each expansion must be a string of its own, not
    // empty, and unlike every other place's (or distance's). The cursor
    // addressing string must pass: when it does not, returns the error
    // ("terminal type "NAME" has a malformed / meaningless cursor addressing
    // string"). The others are optional: one that fails is taken away (made
    // empty), for the rest of the run. Returns an empty text on success.
    std::string fit_to(const Geometry& geometry);

    // Whether blanking the whole screen (terminal/blank.h) has neither clear
    // nor ed, and so erases row by row: it then places the cursor at the
    // start of every row of the terminal, and by spaces at its last cell,
    // places beyond the picture's own that the cursor addressing must reach.
    bool blanks_row_by_row() const { return clear.empty() && ed.empty(); }

    // Appends the string that places the cursor at a row and column (0-based).
    void move(std::string& out, int row, int column) const;
    // Appends the string that sets the foreground or background to a
    // terminal colour number (ANSI numbering); nothing when it cannot.
    void foreground(std::string& out, int colour) const;
    void background(std::string& out, int colour) const;
    // Appends the string that sets the scroll region to rows top..bottom
    // (0-based, inclusive).
    void scroll_region(std::string& out, int top, int bottom) const;
    // Appends a parameterised string expanded with one parameter (indn, rin,
    // il, dl).
    void with_count(std::string& out, const std::string& format, int count) const;

    // Whether the terminal can place its cursor, scroll a region, insert a
    // character, show colour.
    bool can_scroll_region() const { return !csr.empty() && (!ind.empty() || !indn.empty()); }
    bool can_insert_lines() const {
        return (!il1.empty() || !il.empty()) && (!dl1.empty() || !dl.empty());
    }
    bool can_insert_character() const {
        return !ich1.empty() || !ich.empty() || (!smir.empty() && !rmir.empty());
    }
    bool has_colour() const { return colors >= 8 && (!setaf.empty() || !setf.empty()); }

  private:
    // The capabilities of an entry, unchecked for any size.
    static std::optional<Caps> read_entry(std::string_view name, const terminfo::Entry& entry,
                                          std::string& error);
    // `caps` checked for the smallest terminal the game is drawn on (80x24).
    static std::optional<Caps> fitted_for_smallest(Caps caps, std::string& error);
};

}  // namespace console::term
