#include "platform/backends/web/context_clock/context_clock.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kalmir {
namespace {

// The low tenth of some origins.
double LowTenth(std::vector<double> origins) {
  const auto k = static_cast<size_t>(static_cast<double>(origins.size() - 1) * ContextClock::kLowShare);
  std::nth_element(origins.begin(), origins.begin() + static_cast<std::ptrdiff_t>(k), origins.end());
  return origins[k];
}

// The low tenth of the origins of the parts kept (kPartsPooled of them).
double PooledLowTenth(const ContextClock& c) {
  std::vector<double> pooled;
  for (const auto& part : c.parts) pooled.insert(pooled.end(), part.begin(), part.end());
  return LowTenth(std::move(pooled));
}

// Least squares through the points; through their mean at the slope kept
// from before (flat at first) while they span too little time to tell a
// slope from their scatter.
void Fit(ContextClock& c) {
  double sx = 0, sy = 0;
  for (const auto& [x, y] : c.points) {
    sx += x;
    sy += y;
  }
  const auto n = static_cast<double>(c.points.size());
  c.at = sx / n;
  c.origin_at = sy / n;
  c.slope = c.kept_slope;
  if (c.points.back().first - c.points.front().first >= ContextClock::kSlopeSpanMicros) {
    double sxx = 0, sxy = 0;
    for (const auto& [x, y] : c.points) {
      sxx += (x - c.at) * (x - c.at);
      sxy += (x - c.at) * (y - c.origin_at);
    }
    if (sxx > 0) c.slope = sxy / sxx;
  }
  c.has_line = true;
}

// A point of the line from the parts kept, all complete: their low tenth,
// at the middle of the time they cover. The newest part alone tells
// whether the stream moved: a point pools two seconds and would lag a move
// later by most of them.
void AddPoint(ContextClock& c, double when) {
  if (c.has_line) {
    // A part off the line, by kMovedMicros or more: kMovedParts of them in a
    // row, all on one side, say the stream moved (once, or a few times in a
    // row), and the line starts afresh from them; kFarMovedParts say so when
    // all are off by kFarMovedMicros or more. Fewer are the scatter of a
    // busy machine, left out of the line.
    const double part_when = when + ContextClock::kPartMicros * (ContextClock::kPartsPooled - 1) / 2;
    const double off = LowTenth(c.parts.back()) - ContextOrigin(c, part_when);
    if (std::fabs(off) > ContextClock::kMovedMicros) {
      const auto off_line = [&](const std::pair<double, double>& p) {
        return p.second - ContextOrigin(c, p.first);
      };
      const bool same_side = c.off_parts.empty() || (off > 0) == (off_line(c.off_parts.back()) > 0);
      if (!same_side) c.off_parts.clear();
      c.off_parts.emplace_back(part_when, off + ContextOrigin(c, part_when));
      const bool far = std::all_of(c.off_parts.begin(), c.off_parts.end(), [&](const auto& p) {
        return std::fabs(off_line(p)) >= ContextClock::kFarMovedMicros;
      });
      if (c.off_parts.size() < (far ? ContextClock::kFarMovedParts : ContextClock::kMovedParts)) return;
      // The first of them may straddle the move, standing partway.
      c.points.assign(c.off_parts.begin() + 1, c.off_parts.end());
      c.seed_points = c.points.size();
      c.kept_slope = c.slope;
      c.off_parts.clear();
      ++c.restarts;
      // The pooled parts straddle the move; the line takes the parts after it.
      while (c.parts.size() > 1) c.parts.pop_front();
      Fit(c);
      return;
    }
    c.off_parts.clear();
  }
  const double point = PooledLowTenth(c);
  if (c.has_line && std::fabs(point - ContextOrigin(c, when)) > ContextClock::kMovedMicros) return;
  // The parts that started the line afresh stand a little later than two
  // seconds' low tenth would: the first such point takes over from them.
  c.points.erase(c.points.begin(), c.points.begin() + static_cast<std::ptrdiff_t>(c.seed_points));
  c.seed_points = 0;
  c.points.emplace_back(when, point);
  while (c.points.back().first - c.points.front().first > ContextClock::kLineSpanMicros) {
    c.points.pop_front();
  }
  Fit(c);
}

}  // namespace

void LookAtContext(ContextClock& c, double now_micros, double context_micros) {
  const double origin = now_micros - context_micros;
  if (c.first_look < 0) c.first_look = now_micros;
  if (now_micros - c.first_look < ContextClock::kSettleMicros) {
    // A context just started renders a burst of frames, far ahead of its
    // device: its looks tell nothing yet but that the last one is near.
    c.origin_at = origin;
    c.at = now_micros;
    return;
  }
  if (c.part_start < 0 || now_micros - c.part_start >= ContextClock::kPartMicros) {
    if (c.parts.size() == ContextClock::kPartsPooled) {
      AddPoint(c, now_micros - ContextClock::kPartMicros * ContextClock::kPartsPooled / 2);
    }
    c.parts.emplace_back();
    if (c.parts.size() > ContextClock::kPartsPooled) c.parts.pop_front();
    c.part_start = now_micros;
  }
  c.parts.back().push_back(origin);
  if (!c.has_line) {
    // Until the first two seconds are in: flat, through the earliest look
    // since the burst.
    c.origin_at = c.parts.size() == 1 && c.parts.back().size() == 1
                      ? origin
                      : std::min(c.origin_at, origin);
    c.at = now_micros;
  }
}

void HearContext(ContextClock& c, double context_micros, double page_micros) {
  if (context_micros == c.last_output_context) return;
  c.last_output_context = context_micros;
  c.heard[c.heard_next] = page_micros - context_micros;
  c.heard_next = (c.heard_next + 1) % c.heard.size();
  c.heard_kept = std::min(c.heard_kept + 1, c.heard.size());
}

double ContextOutputMicros(const ContextClock& c, double micros) {
  if (!c.has_line || c.heard_kept < c.heard.size() / 2) return 0;
  std::vector<double> v(c.heard.begin(), c.heard.begin() + static_cast<std::ptrdiff_t>(c.heard_kept));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2] - ContextOrigin(c, micros);
}

double ContextOrigin(const ContextClock& c, double micros) {
  return c.origin_at + c.slope * (micros - c.at);
}

}  // namespace kalmir
