/*
 * Builds the chart as one string, from back to front: background, axes and decades, file names,
 * the two series, the legend, and a note on what could not be drawn. The scale is settled first
 * from all the drawable values, because the grid and both series place their points through the
 * same two mappings, x from a file's position and y from a magnitude. Nothing is written to disk
 * here; the caller gets the finished text.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "inspect/real_text.h"
#include "inspect/summary.h"

namespace vardo::inspect {
namespace {

// In the units of the viewBox. The margins leave a plot of 760 - 80 - 180 = 500 by 440 - 50 - 80 =
// 310; the wide right one holds the legend.
constexpr double kWidth = 760, kHeight = 440;
constexpr double kLeft = 80, kRight = 180, kTop = 50, kBottom = 80;

// File names are free text and go into the markup, where a bare '&' or '<' would break the
// document.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// A logarithm needs a value above 0, and an infinity or NaN would spoil the scale for all the
// others.
bool drawable(double value) { return std::isfinite(value) && value > 0.0; }

}  // namespace

std::string convergenceSvg(const std::vector<RhsSummary>& summaries) {
  // The decades that hold every value that a log scale can show.
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (const RhsSummary& s : summaries) {
    for (double v : {static_cast<double>(s.bmax), s.norm}) {
      if (!drawable(v)) continue;
      // Rounded outwards to whole decades: 30 and 32.3 give 1 and 2, an axis from 1e1 to 1e2.
      low = std::min(low, std::floor(std::log10(v)));
      high = std::max(high, std::ceil(std::log10(v)));
    }
  }
  // With nothing drawable, low is still above high and the axis falls back to 1e0 to 1e1. When
  // every value is the same power of ten, both ends meet, and one more decade keeps y from
  // dividing by zero.
  if (low > high) low = 0, high = 1;
  if (low == high) high = low + 1;
  const double plotWidth = kWidth - kLeft - kRight, plotHeight = kHeight - kTop - kBottom;
  const size_t n = summaries.size();
  // Five files stand 125 apart, at 80, 205, 330, 455 and 580. A single file goes to the middle, as
  // n - 1 would be 0.
  auto x = [&](size_t i) { return kLeft + (n <= 1 ? plotWidth / 2 : plotWidth * static_cast<double>(i) / static_cast<double>(n - 1)); };
  // SVG counts y downwards, so the highest decade maps to the top margin. On an axis from 1e1 to
  // 1e2, 30 lies at 50 + 310 * (2 - 1.477) = 212.1.
  auto y = [&](double v) { return kTop + plotHeight * (high - std::log10(v)) / (high - low); };

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) + "\" height=\"" + number(kHeight) +
         "\" viewBox=\"0 0 " + number(kWidth) + " " + number(kHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<title>BMAX and L2 norm per file</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + number(kLeft) + "\" y=\"28\" font-size=\"16\">BMAX and L2 norm per file (log scale)</text>\n";
  // Axes and one grid line per decade.
  svg += "<g class=\"axes\" stroke=\"black\"><line x1=\"" + number(kLeft) + "\" y1=\"" + number(kTop) + "\" x2=\"" +
         number(kLeft) + "\" y2=\"" + number(kTop + plotHeight) + "\"/><line x1=\"" + number(kLeft) + "\" y1=\"" +
         number(kTop + plotHeight) + "\" x2=\"" + number(kLeft + plotWidth) + "\" y2=\"" + number(kTop + plotHeight) +
         "\"/></g>\n<g class=\"decades\">\n";
  // Both ends get a line; low and high are whole numbers, so the steps land on them exactly.
  for (double decade = low; decade <= high; ++decade) {
    const std::string at = number(y(std::pow(10.0, decade)));
    svg += "<line x1=\"" + number(kLeft) + "\" y1=\"" + at + "\" x2=\"" + number(kLeft + plotWidth) + "\" y2=\"" + at +
           "\" stroke=\"#dddddd\"/><text x=\"" + number(kLeft - 8) + "\" y=\"" + at +
           "\" text-anchor=\"end\" dominant-baseline=\"middle\">1e" + std::to_string(static_cast<int>(decade)) +
           "</text>\n";
  }
  svg += "</g>\n<g class=\"files\">\n";
  for (size_t i = 0; i < n; ++i) {
    svg += "<text x=\"" + number(x(i)) + "\" y=\"" + number(kTop + plotHeight + 18) + "\" text-anchor=\"middle\">" +
           escaped(summaries[i].name) + "</text>\n";
  }
  svg += "</g>\n<text x=\"" + number(kLeft + plotWidth / 2) + "\" y=\"" + number(kHeight - 20) +
         "\" text-anchor=\"middle\">file (step or iteration, in the order given)</text>\n";
  svg += "<text transform=\"translate(18 " + number(kTop + plotHeight / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">magnitude</text>\n";

  struct Series { const char* name; const char* colour; const char* dash; bool bmax; };
  // The dashes tell the series apart without colour; the flag selects which member of the summary
  // is drawn.
  const Series series[] = {{"BMAX", "#1f5fbf", "", true}, {"L2 norm", "#d2691e", " stroke-dasharray=\"6 4\"", false}};
  std::vector<std::string> undrawn;
  for (const Series& line : series) {
    std::string points, marks;
    for (size_t i = 0; i < n; ++i) {
      const RhsSummary& s = summaries[i];
      const double v = line.bmax ? static_cast<double>(s.bmax) : s.norm;
      // A value left out is named in the note at the bottom. The line then joins its neighbours
      // directly, since each series is a single polyline.
      if (!drawable(v)) {
        undrawn.push_back(std::string(line.name) + " of " + s.name + " (" + realText(v) + ")");
        continue;
      }
      const std::string px = number(x(i)), py = number(y(v));
      points += (points.empty() ? "" : " ") + px + "," + py;
      marks += "<circle cx=\"" + px + "\" cy=\"" + py + "\" r=\"4\" fill=\"" + line.colour + "\"><title>" +
               escaped(line.name + std::string(" of ") + s.name + ": " + realText(v)) + "</title></circle>\n";
      // Node 0 means the place is unknown, and the point gets no label. The label sits 9 units
      // above its mark.
      if (line.bmax && s.atBmax.node != 0) {
        marks += "<text class=\"place\" x=\"" + px + "\" y=\"" + number(y(v) - 9) + "\" text-anchor=\"middle\" fill=\"" +
                 line.colour + "\">node " + std::to_string(s.atBmax.node) + " dof " + std::to_string(s.atBmax.dof) +
                 "</text>\n";
      }
    }
    svg += std::string("<g class=\"series\" data-name=\"") + line.name + "\">\n<polyline fill=\"none\" stroke=\"" +
           line.colour + "\" stroke-width=\"2\"" + line.dash + " points=\"" + points + "\"/>\n" + marks + "</g>\n";
  }
  // The legend, right of the plot.
  const double legendX = kLeft + plotWidth + 20;
  // One row for each entry of series, 22 units apart; the bound must follow that array.
  for (size_t k = 0; k < 2; ++k) {
    const std::string ly = number(kTop + 10 + 22 * static_cast<double>(k));
    svg += "<line x1=\"" + number(legendX) + "\" y1=\"" + ly + "\" x2=\"" + number(legendX + 30) + "\" y2=\"" + ly +
           "\" stroke=\"" + series[k].colour + "\" stroke-width=\"2\"" + series[k].dash + "/><text x=\"" +
           number(legendX + 38) + "\" y=\"" + ly + "\" dominant-baseline=\"middle\">" + series[k].name + "</text>\n";
  }
  if (!undrawn.empty()) {
    // Gathered over both series and set below the axis caption, so that a zero right-hand side
    // does not vanish without a word.
    std::string note = "not drawn (no place on a log scale): ";
    for (size_t k = 0; k < undrawn.size(); ++k) note += (k ? ", " : "") + undrawn[k];
    svg += "<text x=\"" + number(kLeft) + "\" y=\"" + number(kHeight - 4) + "\" font-size=\"10\">" + escaped(note) +
           "</text>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace vardo::inspect
