// The terminal's description (terminfo), read once at start into typed
// fields. Only the description is read: nothing here touches a terminal, so a
// description can be loaded for any terminal type, with or without one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console::term {

// A key's string as the terminal sends it, with the scan code it stands for
// (see console/keys.h).
struct KeyString {
    std::string sequence;
    std::uint8_t scan_code = 0;
    friend bool operator==(const KeyString&, const KeyString&) = default;
};

// Expands a parameterised string of a description (terminfo's % language)
// with up to nine integer parameters, and removes its padding ($<...>).
// Works on the text alone, with no terminal current: any string, even a
// damaged one, gives a bounded result; a malformed one gives an empty text.
std::string expand(std::string_view format, std::initializer_list<int> parameters = {});

// Removes the padding ($<...>) from a string without parameters.
std::string without_padding(std::string_view text);

// Shows a text with its non-printable bytes escaped (\x1b, \\ for a
// backslash), so that it can go into a message without acting on a terminal.
std::string escaped(std::string_view text);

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
    // database (TERMINFO, TERMINFO_DIRS, ~/.terminfo and the system's). On
    // failure returns nothing and sets `error` to one of:
    //   the TERM environment variable is not set
    //   unknown terminal type "NAME"
    //   terminal type "NAME" is a hardcopy terminal
    //   no terminal descriptions found for terminal type "NAME"
    //   terminal type "NAME" cannot place the cursor
    //   terminal type "NAME" has a damaged description
    //   terminal type "NAME" has a malformed cursor addressing string
    //   terminal type "NAME" has a meaningless cursor addressing string
    // with the name's non-printable bytes escaped; each fits an 80-column
    // line after "ERROR: " for names of up to 20 characters. No terminal is
    // needed: the compiled description is read from its file and checked
    // throughout (the library's own reader is not used, nor its screen
    // set-up, nor its current terminal).
    static std::optional<Caps> load(const char* term, std::string& error);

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
};

}  // namespace console::term
