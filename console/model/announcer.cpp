// What a screen reader is told, worked out from the cells alone: the
// program draws, and this reads what a sighted player would read off the
// screen, in the program's words.
#include "console/announcer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace console {

namespace {

constexpr int rows = Screen::height;
constexpr int columns = Screen::width;

// The screen's characters, row after row (the screen's texts are all ASCII),
// read once for each look.
std::string screen_text(const Announcer::Cells& cells) {
    std::string text(cells.size(), ' ');
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::uint8_t ch = cells[i].ch;
        if (ch >= 0x20 && ch < 0x7F) text[i] = static_cast<char>(ch);
    }
    return text;
}

// One row of the screen's text.
std::string_view row_text(std::string_view text, int row) {
    return text.substr(static_cast<std::size_t>(row * columns), columns);
}

struct Found {
    int row;
    std::size_t column;
};

std::optional<Found> find(std::string_view text, std::string_view what) {
    for (int row = 0; row < rows; ++row) {
        const std::size_t at = row_text(text, row).find(what);
        if (at != std::string_view::npos) return Found{row, at};
    }
    return std::nullopt;
}

// The number written right after `label`, with the label: "Lines Crushed: 3".
std::string labelled_number(std::string_view text, std::string_view label) {
    if (label.empty()) return {};
    const std::optional<Found> found = find(text, label);
    if (!found) return {};
    const std::string_view row = row_text(text, found->row);
    std::size_t end = found->column + label.size();
    while (end < row.size() && row[end] >= '0' && row[end] <= '9') ++end;
    return std::string(row.substr(found->column, end - found->column));
}

// The entry drawn in a bright colour, when the whole menu is on the screen.
std::optional<std::string_view> selected_entry(const Announcer::Cells& cells, std::string_view text,
                                               const std::vector<std::string>& entries) {
    if (entries.empty()) return std::nullopt;
    std::optional<std::string_view> selected;
    for (const std::string& entry : entries) {
        const std::optional<Found> found = entry.empty() ? std::nullopt : find(text, entry);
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

// `text` after `words` and a space, or alone where there are no words.
std::string after(const std::string& words, const std::string& text) {
    return words.empty() ? text : words + " " + text;
}

// The text as a sentence: with a full stop, unless it ends in one of its own.
std::string sentence(std::string text) {
    if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != ')')
        text += '.';
    return text;
}

}  // namespace

std::string Announcer::look(const Cells& cells, const ScreenWords& words) {
    std::string said;
    const auto say = [&said](std::string_view text) {
        if (!said.empty()) said += ' ';
        said += text;
    };

    const std::string text = screen_text(cells);

    // The game-over screen: its texts, once.
    const std::string defeated = labelled_number(text, words.over_label);
    const std::optional<Found> title =
        defeated.empty() || words.over_title.empty() ? std::nullopt : find(text, words.over_title);
    const bool over = title.has_value();
    if (over && !over_)
        say(after(words.game_over, spoken(row_text(text, title->row)) + " " + sentence(defeated)));
    over_ = over;

    // A game: the score panel, when it appears and when its number changes.
    const std::string score = over ? std::string() : labelled_number(text, words.score_label);
    if (!score.empty() && score != score_)
        say(score_.empty() ? after(words.game_started, sentence(score)) : sentence(score));
    score_ = score;

    // The menu: the entry now selected, and that it is the menu when it
    // comes back.
    const std::optional<std::string_view> entry = selected_entry(cells, text, words.menu_entries);
    const std::string selected = entry ? std::string(*entry) : std::string();
    if (!selected.empty() && selected != menu_)
        say(menu_.empty() ? after(words.menu, sentence(selected)) : sentence(selected));
    menu_ = selected;
    return said;
}

}  // namespace console
