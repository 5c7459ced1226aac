/*
 * Draws the spectrum views. CurrentGrid turns the division counts in w.ui.spectrum into pixel
 * geometry, and scale turns the reference level, reference position and dB per division into the
 * dB values of the bottom and top lines. DrawGrid then draws the graticule and its labels, the
 * transceiver's trace over them, and the frequency text last. CalculatePoint maps a trace column
 * and a level onto that geometry, and GridLabels builds the texts the graticule shows. The
 * geometry is rebuilt from the shared settings on every frame, so a view switch shows on the next
 * draw.
 */
#include "ui/scope_view.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/works.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "links/rix_params.h"

namespace {

constexpr uint8_t kGridGrey = 120;
constexpr uint8_t kLabelGrey = 180;

// Draws divY + 1 horizontal and divX + 1 vertical lines, so the outer frame is part of the grid,
// then the labels from GridLabels in light grey.
void drawScale(Works& w, const SpectrumGrid& g) {
  FrameBuffer* fb = w.proc.fbCtx;
  for (int i = 0; i <= g.divY; ++i)
    DrawHorizontalLine(g.bound_left, g.b_top + i * g.r_y, g.bound_right, kGridGrey, kGridGrey,
                       kGridGrey, fb, kTargetWork);
  for (int i = 0; i <= g.divX; ++i) {
    int x = g.bound_left + i * g.r_x;
    DrawLine(x, g.b_top, x, g.b_bottom, kGridGrey, kGridGrey, kGridGrey, fb, kTargetWork);
  }
  GridLabel labels[kGridLabelsMax];
  const int n = GridLabels(w, g, labels);
  for (int i = 0; i < n; ++i)
    putString(labels[i].slot, labels[i].x, labels[i].y, labels[i].text, kLabelGrey, kLabelGrey,
              kLabelGrey, fb);
}

// The scale in dB: its bottom and top line.
void scale(const Works& w, const SpectrumGrid& g, int& bottom, int& top) {
  const int perDiv = w.ui.PointDivPlot;
  // Example: RefLevelPlot 0, RefPosPlot 10 and 10 dB per division give bottom -100, and with 10
  // divisions top 0.
  bottom = w.ui.RefLevelPlot - perDiv * w.ui.RefPosPlot;
  top = bottom + g.divY * perDiv;
}

// The trace's columns on the screen: the whole trace in view 4, its central
// half in view 5.
void drawTrace(Works& w, const SpectrumGrid& g, float bottom, float top) {
  // The thread_local static keeps the copy of kSpectrumSlots values off the stack. The copy is
  // taken under the serial mutex so the trace is not drawn while it is being written, and a failed
  // lock skips this frame's trace.
  static thread_local float trace[kSpectrumSlots];
  if (!lockSerMut(w)) return;
  std::memcpy(trace, w.trx.spectrumTrace, sizeof trace);
  unlockSerMut(w);
  const int columns = g.xRangeEnd - g.xRangeStart;
  // Centres the shown columns in the bins: all columns give first 0, and half of them start a
  // quarter of the way in.
  const int first = (kSpectrumBins - columns) / 2;
  const float offset = static_cast<float>(w.ui.OffsetPlot.load());
  FrameBuffer* fb = w.proc.fbCtx;
  // Each column is joined to the previous one by a white line, and OffsetPlot is added to every
  // level.
  PlotPoint a = CalculatePoint(g, bottom, top, 0.0f, trace[first] + offset);
  for (int c = 1; c < columns; ++c) {
    PlotPoint b = CalculatePoint(g, bottom, top, static_cast<float>(c), trace[first + c] + offset);
    DrawLine(static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x),
             static_cast<int>(b.y), 255, 255, 255, fb, kTargetWork);
    a = b;
  }
}

}  // namespace

int GridLabels(const Works& w, const SpectrumGrid& g, GridLabel* out) {
  int bottom = 0, top = 0;
  scale(w, g, bottom, top);
  const int perDiv = w.ui.PointDivPlot;
  const int span = w.ui.spectrum.spectrumSpan;
  int n = 0;
  // The unit sits one division above the top line, left of the grid.
  out[n++] = GridLabel{8, g.bound_left - 35, g.b_top - g.r_y, "dBm"};
  for (int i = 0; i <= g.divY; ++i) {
    GridLabel& l = out[n++];
    l = GridLabel{6, g.bound_left - 35, g.b_top + i * g.r_y, ""};
    std::snprintf(l.text, sizeof l.text, "%d", top - i * perDiv);
  }
  for (int i = 0; i <= g.divX; ++i) {
    const int x = g.bound_left + i * g.r_x;
    // Each division is 10 kHz. Span 160000 gives span / 2000 = 80, so 16 divisions run from -80 to
    // +80; span 80000 with 8 divisions runs from -40 to +40.
    const int v = 10 * i - span / 2000;
    GridLabel& l = out[n++];
    // Non-zero labels move 10 pixels left to sit near their line, and positive ones get a plus
    // sign.
    l = GridLabel{6, v == 0 ? x : x - 10, g.b_bottom + 13, ""};
    std::snprintf(l.text, sizeof l.text, v >= 1 ? "+%d" : "%d", v);
  }
  return n;
}

void InitGrid(Works& w) {
  SpectrumView& v = w.ui.spectrum;
  v.divX = 16;
  v.divY = 10;
  v.xRangeStart = 0;
  v.xRangeEnd = kSpectrumBins;
  v.spectrumSpan = 160000;
}

SpectrumGrid CurrentGrid(const Works& w) {
  const SpectrumView& v = w.ui.spectrum;
  SpectrumGrid g;
  // A division count of 0 would divide by zero: keep the start-up layout.
  g.divX = v.divX > 0 && v.divX <= 64 ? v.divX.load() : 16;
  g.divY = v.divY > 0 && v.divY <= 64 ? v.divY.load() : 10;
  // Defaults: (800 - 70 - 40) / 16 = 43 and (280 - 60 - 50) / 10 = 17, so the grid spans x 70..758
  // and y 60..230. Integer division leaves any remainder unused at the right and bottom.
  g.r_x = (SpectrumGrid::SchermoWidth - g.borderLeft - g.borderRight) / g.divX;
  g.r_y = (SpectrumGrid::SchermoHeight - g.borderTop - g.borderBottom) / g.divY;
  g.bound_left = g.borderLeft;
  g.bound_right = g.borderLeft + g.divX * g.r_x;
  g.b_top = g.borderTop;
  g.b_bottom = g.borderTop + g.divY * g.r_y;
  int end = v.xRangeEnd;
  g.xRangeStart = 0;
  // At least 2 columns keep the divisor in CalculatePoint non-zero and give the trace at least one
  // segment.
  g.xRangeEnd = end >= 2 && end <= kSpectrumBins ? end : kSpectrumBins;
  return g;
}

PlotPoint CalculatePoint(const SpectrumGrid& g, float bottom, float top, float column,
                         float level) {
  PlotPoint p;
  p.x = g.bound_left + (column - g.xRangeStart) / float(g.xRangeEnd - g.xRangeStart) *
                           float(g.bound_right - g.borderLeft);
  // Example on the default grid with bottom -100 and top 0: level -50 gives y = 230 - 0.5 * 170 =
  // 145. When top equals bottom the quotient is infinite or not a number, and the lines below put
  // the point on an edge.
  p.y = g.b_bottom - (level - bottom) / (top - bottom) * float(g.b_bottom - g.borderTop);
  if (std::isnan(p.y)) p.y = float(g.b_bottom);  // a level that is not a number
  if (p.y < g.borderTop) p.y = float(g.borderTop);
  if (p.y > g.b_bottom) p.y = float(g.b_bottom);
  return p;
}

void FormatFrequency(int32_t hertz, char* out, size_t size) {
  const float f = static_cast<float>(hertz);
  // Example: 7100 gives "7.100kHz" and 14074000 gives "14.074MHz". Zero or a negative value gives
  // an empty text, which DrawFreq takes as nothing to draw.
  if (!(f > 0.0f))
    out[0] = '\0';
  else if (f < 1000.0f)
    std::snprintf(out, size, "%.00fHz", static_cast<double>(f));
  else if (f < 1000000.0f)
    std::snprintf(out, size, "%.03fkHz", static_cast<double>(f / 1000.0f));
  else
    std::snprintf(out, size, "%.03fMHz", static_cast<double>(f / 1000000.0f));
}

void DrawGrid(Works& w) {
  // Any open overlay page covers the view, so nothing is drawn.
  if (w.ui.overlayFlags != 0) return;
  const SpectrumGrid g = CurrentGrid(w);
  int bottom = 0, top = 0;
  scale(w, g, bottom, top);
  drawScale(w, g);
  drawTrace(w, g, static_cast<float>(bottom), static_cast<float>(top));
  DrawFreq(w);
}

void DrawFreq(Works& w) {
  char s[32];
  FormatFrequency(w.op.Frequency, s, sizeof s);
  if (s[0] == '\0') return;
  const SpectrumGrid g = CurrentGrid(w);
  // Views above 3 draw the frequency in orange above the graticule; the others draw it in black.
  const uint8_t r = w.ui.ViewType > 3 ? 250 : 0;
  const uint8_t gr = w.ui.ViewType > 3 ? 150 : 0;
  putString(4, g.bound_left + (g.bound_right - g.bound_left) / 2 - 75, g.b_top - g.r_y / 2, s, r,
            gr, 0, w.proc.fbCtx);
}
