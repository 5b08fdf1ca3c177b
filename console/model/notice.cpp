/*
 * Words the message for a display that is too small, and breaks text at spaces into lines that fit
 * a given width and number of rows.
 */
#include "console/notice.h"

#include <algorithm>
#include <cstddef>

#include "console/screen.h"

namespace console {

// Asks for one row less than the full height, since Placement can leave out the last row.
std::string size_notice(std::string_view device, int columns, int rows) {
    return "A " + std::string(device) + " of at least " + std::to_string(Screen::width) + "x" +
           std::to_string(Screen::height - 1) + " is needed; this one is " +
           std::to_string(columns) + "x" + std::to_string(rows) + ". Press Ctrl-C to quit.";
}

std::vector<std::string> lines_of(std::string_view text, int columns, int rows) {
    std::vector<std::string> lines;
    if (rows <= 0 || columns <= 0) return lines;
    const auto width = static_cast<std::size_t>(columns);
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // After the last word find gives npos; min turns it into the text's length, and pos then
        // passes the end and stops the loop.
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        std::string_view word = text.substr(pos, end - pos);
        pos = end + 1;
        // The 1 is the joining space: at width 10, "A window" (8) cannot take "of", which would
        // make 11.
        if (!line.empty() && line.size() + 1 + word.size() <= width) {
            line.push_back(' ');
            line.append(word);
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        // A word longer than a line goes on in pieces.
        while (word.size() > width) {
            lines.emplace_back(word.substr(0, width));
            word.remove_prefix(width);
        }
        line.assign(word);
    }
    if (!line.empty()) lines.push_back(std::move(line));
    // Lines beyond the rows available are dropped from the end.
    if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
    return lines;
}

}  // namespace console
