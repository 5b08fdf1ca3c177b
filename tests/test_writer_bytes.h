// A strict reading of the writer's bytes, for the cases no emulator at hand
// judges: where the cursor goes (never outside the terminal), and whether a
// character is ever written where the terminal would scroll. It follows the
// ANSI sequences the common descriptions use, with the terminal's margin
// rules: automatic margins, with or without the deferred wrap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace writer_bytes {

class CursorModel {
  public:
    CursorModel(int rows, int columns, bool am, bool xenl)
        : rows_(rows), columns_(columns), am_(am), xenl_(xenl), bottom_(rows - 1) {}

    // Reads bytes; what breaks the rules goes into faults().
    void feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b) {
                i = escape(bytes, i + 1);
            } else if (c == '\r') {
                column_ = 0;
                pending_ = false;
            } else if (c == '\b') {
                if (column_ > 0) --column_;
                pending_ = false;
            } else if (c == '\n') {
                line_feed();
            } else if (c < 0x20 || c == 0x7f) {
                // SO, SI, BEL: no movement
            } else if (c >= 0x80 && c < 0xC0) {
                // a UTF-8 continuation byte: the character was counted
            } else {
                print();
            }
        }
    }

    int row() const { return row_; }
    int column() const { return column_; }
    const std::vector<std::string>& faults() const { return faults_; }

  private:
    void fault(const std::string& what) {
        if (faults_.size() < 8) faults_.push_back(what);
    }

    void line_feed() {
        pending_ = false;
        if (row_ < 0) return;
        if (row_ == bottom_) {
            if (top_ == 0 && bottom_ == rows_ - 1) fault("a line feed scrolled the whole screen");
            return;
        }
        if (row_ < rows_ - 1) ++row_;
    }

    void print() {
        if (row_ < 0 || column_ < 0) {
            fault("a character written where the cursor is not known");
            return;
        }
        if (pending_) {
            pending_ = false;
            column_ = 0;
            line_feed();
        }
        if (column_ < columns_ - 1) {
            ++column_;
            return;
        }
        if (!am_) return;
        if (xenl_) {
            pending_ = true;
            return;
        }
        // The wrap comes at once: on the last row, the screen scrolls.
        if (row_ == rows_ - 1 && !insert_) fault("the last cell written: the screen scrolled");
        column_ = 0;
        line_feed();
    }

    void check(int value, int limit, const char* what) {
        if (value < 0 || value >= limit)
            fault(std::string(what) + " " + std::to_string(value) + " outside the terminal");
    }

    // After the ESC at `start`; returns the index of the sequence's last byte.
    std::size_t escape(std::string_view bytes, std::size_t start) {
        if (start >= bytes.size()) return start - 1;
        const char kind = bytes[start];
        if (kind == '(' || kind == ')') return start + 1;  // character set designation
        if (kind == 'M') {                                 // reverse index
            pending_ = false;
            if (row_ > top_) --row_;
            return start;
        }
        if (kind != '[') return start;
        std::vector<int> p;
        int value = -1;
        bool private_mode = false;
        std::size_t i = start + 1;
        for (; i < bytes.size(); ++i) {
            const char ch = bytes[i];
            if (ch >= '0' && ch <= '9') {
                value = (value < 0 ? 0 : value) * 10 + (ch - '0');
                if (value > 1'000'000) value = 1'000'000;
            } else if (ch == ';') {
                p.push_back(value);
                value = -1;
            } else if (ch == '?' || ch == '>' || ch == '=') {
                private_mode = true;
            } else {
                break;
            }
        }
        p.push_back(value);
        if (i >= bytes.size()) return i;
        const char final = bytes[i];
        const auto arg = [&](std::size_t n, int fallback) {
            return n < p.size() && p[n] > 0 ? p[n] : fallback;
        };
        pending_ = pending_ && (final == 'm' || final == 'h' || final == 'l');
        if (private_mode) return i;
        switch (final) {
            case 'H':
            case 'f':
                row_ = arg(0, 1) - 1;
                column_ = arg(1, 1) - 1;
                check(row_, rows_, "row");
                check(column_, columns_, "column");
                break;
            case 'G':
                column_ = arg(0, 1) - 1;
                check(column_, columns_, "column");
                break;
            case 'd':
                row_ = arg(0, 1) - 1;
                check(row_, rows_, "row");
                break;
            case 'A':
                row_ -= arg(0, 1);
                check(row_, rows_, "row");
                break;
            case 'B':
                row_ += arg(0, 1);
                check(row_, rows_, "row");
                break;
            case 'C':
                column_ += arg(0, 1);
                check(column_, columns_, "column");
                break;
            case 'D':
                column_ -= arg(0, 1);
                check(column_, columns_, "column");
                break;
            case 'r':
                top_ = arg(0, 1) - 1;
                bottom_ = arg(1, rows_) - 1;
                check(top_, rows_, "scroll region top");
                check(bottom_, rows_, "scroll region bottom");
                if (top_ >= bottom_) fault("an empty scroll region");
                row_ = 0;
                column_ = 0;
                break;
            case 'L':
            case 'M':
                column_ = -1;  // left where the terminal puts it
                break;
            case 'h':
            case 'l':
                if (arg(0, 0) == 4) insert_ = final == 'h';
                break;
            default:
                break;
        }
        return i;
    }

    int rows_;
    int columns_;
    bool am_;
    bool xenl_;
    int row_ = -1;
    int column_ = -1;
    int top_ = 0;
    int bottom_;
    bool pending_ = false;
    bool insert_ = false;
    std::vector<std::string> faults_;
};

}  // namespace writer_bytes
