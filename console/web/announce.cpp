// What the page's live region tells a player who cannot see the screen,
// worked out from the cells alone: the program draws, and this reads what a
// sighted player would read off the screen.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "web.h"

namespace console {

namespace web {

namespace {

constexpr int rows = Screen::height;
constexpr int columns = Screen::width;

// One row's characters (the screen's texts are all ASCII).
std::string row_text(const Cells& cells, int row) {
    std::string text(columns, ' ');
    for (int column = 0; column < columns; ++column) {
        const std::uint8_t ch = cells[static_cast<std::size_t>(row * columns + column)].ch;
        text[static_cast<std::size_t>(column)] =
            ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : ' ';
    }
    return text;
}

struct Found {
    int row;
    std::size_t column;
};

std::optional<Found> find(const Cells& cells, std::string_view text) {
    for (int row = 0; row < rows; ++row) {
        const std::size_t at = row_text(cells, row).find(text);
        if (at != std::string::npos) return Found{row, at};
    }
    return std::nullopt;
}

// The number written right after `label`, with the label: "Lines Crushed: 3".
std::string labelled_number(const Cells& cells, std::string_view label) {
    const std::optional<Found> found = find(cells, label);
    if (!found) return {};
    const std::string row = row_text(cells, found->row);
    std::size_t end = found->column + label.size();
    while (end < row.size() && row[end] >= '0' && row[end] <= '9') ++end;
    return row.substr(found->column, end - found->column);
}

// The menu's entries, top to bottom.
constexpr std::string_view entries[] = {"Highscores (Not implemented!)", "Start Game", "Quit!"};

// The entry drawn in a bright colour, when the whole menu is on the screen.
std::optional<std::string_view> selected_entry(const Cells& cells) {
    std::optional<std::string_view> selected;
    for (const std::string_view entry : entries) {
        const std::optional<Found> found = find(cells, entry);
        if (!found) return std::nullopt;
        const Cell& first = cells[static_cast<std::size_t>(found->row * columns) + found->column];
        if ((first.attr & 0x08) != 0) selected = entry;
    }
    return selected;
}

// A row's text as it is read out: trimmed, without the stars around the
// words, with single spaces.
std::string spoken(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '*') continue;
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The text as a sentence: with a full stop, unless it ends in one of its own.
std::string sentence(std::string text) {
    if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != ')')
        text += '.';
    return text;
}

}  // namespace

std::string Announcer::look(const Cells& cells) {
    std::string said;
    const auto say = [&said](std::string_view text) {
        if (!said.empty()) said += ' ';
        said += text;
    };

    // The game-over screen: its texts, once.
    const std::string defeated = labelled_number(cells, "Lines defeated: ");
    const bool over = !defeated.empty() && find(cells, "*CRASH!*").has_value();
    if (over && !over_)
        say("Game over. " + spoken(row_text(cells, find(cells, "*CRASH!*")->row)) + " " +
            sentence(defeated));
    over_ = over;

    // A game: the score panel, when it appears and when its number changes.
    const std::string score = over ? std::string() : labelled_number(cells, "Lines Crushed: ");
    if (!score.empty() && score != score_)
        say(score_.empty() ? "Game started. " + sentence(score) : sentence(score));
    score_ = score;

    // The menu: the entry now selected, and that it is the menu when it
    // comes back.
    const std::optional<std::string_view> entry = selected_entry(cells);
    const std::string selected = entry ? std::string(*entry) : std::string();
    if (!selected.empty() && selected != menu_)
        say(menu_.empty() ? "Menu: " + sentence(selected) : sentence(selected));
    menu_ = selected;
    return said;
}

}  // namespace web

}  // namespace console
