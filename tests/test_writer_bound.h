// The cheapest update the writer's own steps can make, for measuring its
// search against: every move of rows (any region, any shift up to
// ScrollPlan::kMaxShift) and, for a repaint, every colour of the frame's
// blanks to clear in, each tried in full and the fewest bytes kept. Slow (a
// few hundred passes an update): for the tests and the benchmarks only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/writer.h"

namespace console::term {

class WriterBound {
  public:
    // Both must outlive the bound.
    WriterBound(const Caps& caps, const Look& look) : writer_(caps, look) {}

    // As Writer::update, with every move of rows tried.
    void update(Shown& shown, const Frame& frame, const Geometry& geometry,
                std::string& out) const {
        const Writer& w = writer_;
        if (geometry.fit == Geometry::Fit::notice) return w.notice(shown, geometry, out);
        if (shown.content != Shown::Content::screen || shown.geometry != geometry)
            return repaint(shown, frame, geometry, out);
        if (w.unchanged(shown, frame, geometry)) return;
        Writer::Difference d = w.difference(shown, frame);
        Shown best_shown;
        std::string best;
        w.attempt(shown, frame, geometry, d, nullptr, std::string::npos, best_shown, best);
        Writer::own_faces(d);
        Shown trial_shown;
        std::string trial;
        for (int shift = -ScrollPlan::kMaxShift; shift <= ScrollPlan::kMaxShift; ++shift) {
            if (shift == 0) continue;
            const int n = shift > 0 ? shift : -shift;
            for (int first = geometry.first_row; first <= geometry.last_row; ++first)
                for (int last = first + n; last <= geometry.last_row; ++last) {
                    const ScrollMove move{first, last, shift, 0};
                    trial.clear();
                    if (!w.attempt(shown, frame, geometry, d, &move, best.size(), trial_shown,
                                   trial))
                        continue;
                    std::swap(best, trial);
                    best_shown = trial_shown;
                }
        }
        out += best;
        Writer::settle(shown, best_shown, frame, geometry);
    }

    // As Writer::repaint, with every colour it may clear in tried.
    void repaint(Shown& shown, const Frame& frame, const Geometry& geometry,
                 std::string& out) const {
        const Writer& w = writer_;
        if (geometry.fit == Geometry::Fit::notice) return w.notice(shown, geometry, out);
        const Faces& faces = w.parts_.faces;
        Writer::FrameFaces frame_faces;
        for (std::size_t i = 0; i < frame_faces.size(); ++i) frame_faces[i] = faces(frame.cells[i]);
        std::vector<Face> clears{faces.own_blank()};
        if (w.clears_in_colour(geometry))
            for (const Face f : frame_faces)
                if (Faces::is_blank(f) && !faces.style(f).reverse &&
                    std::find(clears.begin(), clears.end(), f) == clears.end())
                    clears.push_back(f);
        std::optional<Shown> best_shown;
        std::string best;
        for (const Face clear : clears) {
            Shown trial_shown = shown;
            std::string trial;
            w.repaint_in(trial_shown, frame, frame_faces, geometry, clear, trial);
            if (!best_shown || trial.size() < best.size()) {
                best = std::move(trial);
                best_shown = trial_shown;
            }
        }
        out += best;
        shown = *best_shown;
    }

  private:
    Writer writer_;
};

}  // namespace console::term
